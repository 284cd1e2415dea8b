#include "launcher/sync_relay.h"

#include "launcher/handshake.h"
#include "platform/far_memory.h"
#include "platform/interrupts.h"
#include "platform/runtime.h"
#include "player/player.h"
#include "player/song.h"

namespace launcher {

CueEntry CueTable[kCueCount];
int16_t CueIndex = 1;
platform::FarPtr SavedInt8Vector = 0;

namespace {

bool relay_installed = false;
bool exit_procedure_added = false;
// Set from the relay's own steps until the handler it passes the interrupt on to has returned.
volatile bool relay_running = false;

void TakeRelayOffAtExit() {
  if (relay_installed) RemoveSyncRelay();
}

}  // namespace

void StartCueTable() {
  for (int i = 0; i < kCueCount; ++i) CueTable[i] = kSongCues[i];
  CueIndex = 1;
  SavedInt8Vector = 0;
  relay_installed = false;
  exit_procedure_added = false;
  relay_running = false;
}

// An interrupt that comes while the player works for an earlier one finds the song position half
// way through a row's update: it only passes the interrupt on (the player acknowledges it) and
// leaves the record to the next interrupt that finds the work done.
platform::FarPtr SyncTimerHandler() {
  if (relay_running) {
    platform::CallAsInterrupt(SavedInt8Vector);
    return platform::kReturnFromInterrupt;
  }
  relay_running = true;
  const uint16_t* position = player::PlayerInfo.SongPosition;
  int16_t order = int16_t(position[player::kOrderCounterWord]);
  int16_t row = int16_t(position[player::kRowCounterWord]);
  platform::PokeWord(SyncField(kSyncOrder), uint16_t(order));
  platform::PokeWord(SyncField(kSyncRow), uint16_t(row));
  const CueEntry& entry = CueTable[CueIndex - 1];
  if (order > entry.Order || (order == entry.Order && row >= entry.Row)) {
    platform::PokeWord(SyncField(kSyncCue), uint16_t(entry.Cue));
    CueIndex = CueIndex + 1;
    if (CueIndex > kCueCount) CueIndex = 1;
  }
  platform::CallAsInterrupt(SavedInt8Vector);
  relay_running = false;
  return platform::kReturnFromInterrupt;
}

void InstallSyncRelay() {
  platform::DisableInterrupts();
  SavedInt8Vector = platform::GetVector(platform::kTimerInterrupt);
  platform::SetVector(platform::kTimerInterrupt, platform::MakeHandler(SyncTimerHandler));
  relay_installed = true;
  platform::EnableInterrupts();
  if (!exit_procedure_added) {
    exit_procedure_added = true;
    platform::AddExitProc(TakeRelayOffAtExit);
  }
}

void RemoveSyncRelay() {
  platform::DisableInterrupts();
  platform::SetVector(platform::kTimerInterrupt, SavedInt8Vector);
  relay_installed = false;
  platform::EnableInterrupts();
}

}  // namespace launcher
