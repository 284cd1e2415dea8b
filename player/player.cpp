#include "player/player.h"

#include "platform/dos.h"
#include "platform/far_ptr.h"
#include "platform/runtime.h"
#include "player/fx_samples.h"
#include "player/gf1/card.h"
#include "player/module.h"
#include "player/tables/card_tables.h"
#include "player/timer.h"

namespace player {

PlayerInfoRecord PlayerInfo;
uint16_t MixControl = kDefaultMixControl;
bool ModuleLoaded = false;
bool MusicPlaying = false;
uint16_t PlayerError = 0;

namespace {

bool exit_procedure_added = false;

// However the program ends (a fatal error included), interrupt 8 must not be left pointing into
// it, nor the timer at the music's rate.
void StopMusicAtExit() {
  if (!MusicPlaying) return;
  RemovePlayerTimer();
  MusicPlaying = false;
}

}  // namespace

void StartPlayer() {
  PlayerInfo = PlayerInfoRecord{
      &gf1::GusBase, &PlayerError,    SongPosition,        &InterruptCount,   ModuleDramEnd,
      &DramTop,      Channels,        tables::VolumeTable, SampleDramAddress, SampleLength,
      SampleVolume,  SampleLoopStart, SampleLoopLength,    FxDramAddress,     FxLength,
      FxVolume,      FxLoopStart,     FxLoopLength,
  };
  gf1::GusBase = gf1::kDefaultGusBase;
  MixControl = kDefaultMixControl;
  ModuleLoaded = false;
  MusicPlaying = false;
  PlayerError = 0;
  exit_procedure_added = false;
  PatternBlock = 0;
  ModuleDramEnd[0] = ModuleDramEnd[1] = 0;
  StartSong();
  StartFxSamples();
  ReadUltrasndPort();
}

// "ULTRASND" begins with the port in hex, "240,..." for 240h: only its middle digit is read.
void ReadUltrasndPort() {
  platform::Str value = platform::GetEnv("ULTRASND");
  if (value.Empty() || value[3] != ',') return;
  int digit = uint8_t(value[1]) - '0';
  *PlayerInfo.Port = uint16_t(0x200 + 16 * digit);
}

void ResetPlayer() {
  if (MusicPlaying) UnloadModule();
  gf1::GusReset();
  SetMixControl(MixControl);
}

void UnloadModule() {
  if (MusicPlaying) RemovePlayerTimer();
  if (ModuleLoaded) platform::DosRelease(platform::FarSegment(PatternBlock));
  MusicPlaying = false;
  ModuleLoaded = false;
}

void LoadModule(const platform::Str& name) {
  platform::Str path = name;
  UnloadModule();
  ModuleLoaded = false;
  if (path.Length() == platform::Str::kMaxLength) return;  // no room for the terminating zero
  ModuleLoaded = LoadModuleFile(path.CStr()) == kLoadOk;
}

void StartMusic() {
  if (!ModuleLoaded || MusicPlaying) return;
  InstallPlayerTimer();
  MusicPlaying = true;
  if (!exit_procedure_added) {
    platform::AddExitProc(StopMusicAtExit);
    exit_procedure_added = true;
  }
}

void SetMixControl(uint16_t value) {
  MixControl = value;
  gf1::WriteMixControl(uint8_t(value));
}

}  // namespace player
