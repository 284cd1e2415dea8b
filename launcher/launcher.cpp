#include "launcher/launcher.h"

#include "launcher/file_lookup.h"
#include "launcher/handshake.h"
#include "launcher/sync_relay.h"
#include "platform/console.h"
#include "platform/far_memory.h"
#include "platform/runtime.h"
#include "player/player.h"
#include "screen/display.h"
#include "screen/keyboard.h"
#include "screen/mode13.h"
#include "util/conversions.h"
#include "util/dos_memory.h"

namespace launcher {

using platform::Str;

char PortKey = 0;
int16_t PortDigit = 0;

namespace {

const Str kPrompt = "GUS base port, choose free port for no sound(2x0)?";
const Str kRefusal = "Asswipe...";
const Str kProgress = "Loading windows application manager...";
const Str kModuleDir = "d:\\code\\data\\sable\\";
const Str kModuleName = "rua-tem.mod";
const Str kPartDir = "d:\\code\\exe\\";
constexpr const char* kPartNames[] = {"1.exe", "2.exe", "3.exe", "4.exe", "5.exe", "6.exe"};
constexpr uint16_t kFirstPort = 0x200;
constexpr uint8_t kFinalColumn = 1;
constexpr uint8_t kFinalRow = 22;

}  // namespace

void StartLauncher() {
  player::StartPlayer();
  platform::ConsoleStart();
  screen::InitTextScreen();
  screen::StartVgaTest();
  screen::StartMode13();
  screen::StartKeyboard();
  platform::Randomize();
  StartHandshake();
  StartCueTable();
}

void RunLauncher() {
  platform::ConsoleWrite(kPrompt);
  PortKey = char(screen::ReadKeyCode());
  if (uint8_t(PortKey) < '0' || uint8_t(PortKey) > '9') {
    // Nothing has been touched yet: no card, no memory, no vector.
    platform::ConsoleWriteLine();
    platform::ConsoleWrite(kRefusal);
    platform::ConsoleWriteLine();
    platform::Exit(0);
  }
  PortDigit = int16_t(util::HexToInt(Str(&PortKey, 1)));
  *player::PlayerInfo.Port = uint16_t(PortDigit * 16 + kFirstPort);
  platform::ConsoleWriteLine();
  platform::ConsoleWrite(kProgress);

  player::ResetPlayer();
  DataDir = kModuleDir;
  player::LoadModule(FindFile(kModuleName));
  player::StartMusic();

  // Everything the relay touches is ready before it can first run.
  SyncPtr = util::AllocMem(kSyncRecordBytes);
  platform::PokeWord(SyncField(kSyncOrder), 0);
  platform::PokeWord(SyncField(kSyncRow), 0);
  platform::PokeWord(SyncField(kSyncCue), 0);
  CueIndex = 1;
  InstallSyncRelay();

  DataDir = kPartDir;
  for (const char* part : kPartNames) {
    Str path = FindFile(part);
    Str command_line = Str(kHandshakeToken) + " " + util::IntToStr(int32_t(SyncPtr));
    platform::Exec(path, command_line);  // a part that fails to run is passed over
  }

  RemoveSyncRelay();
  player::ResetPlayer();
  platform::GotoXY(kFinalColumn, kFinalRow);
  platform::Exit(0);
}

}  // namespace launcher
