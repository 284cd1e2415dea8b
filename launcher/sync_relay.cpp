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

// The demo parts' timing: (order, row) at which each cue is due, in song order.
constexpr CueEntry kCues[kCueCount] = {
    {1, 0, 10},   {1, 2, 20},   {1, 4, 10},   {1, 6, 20},   {1, 12, 10},  {1, 14, 20},
    {1, 16, 10},  {1, 18, 20},  {1, 24, 10},  {1, 26, 20},  {1, 32, 10},  {1, 34, 20},
    {1, 36, 10},  {1, 38, 20},  {1, 46, 10},  {1, 48, 30},  {2, 1, 10},   {2, 32, 30},
    {3, 1, 11},   {3, 32, 12},  {3, 36, 13},  {3, 40, 12},  {3, 44, 13},  {6, 1, 20},
    {8, 1, 20},   {10, 1, 20},  {11, 1, 30},  {11, 32, 1},  {12, 0, 10},  {12, 8, 20},
    {12, 16, 10}, {12, 24, 20}, {12, 32, 10}, {12, 40, 20}, {12, 48, 10}, {12, 56, 20},
    {13, 0, 10},  {13, 8, 20},  {13, 16, 10}, {13, 24, 20}, {13, 32, 10}, {13, 40, 20},
    {13, 48, 10}, {13, 56, 20}, {14, 0, 10},  {14, 8, 20},  {14, 16, 10}, {14, 24, 20},
    {14, 32, 10}, {14, 40, 20}, {14, 48, 10}, {14, 56, 20}, {15, 1, 1},   {16, 1, 10},
    {20, 1, 20},  {21, 1, 10},  {21, 48, 20}, {23, 1, 30},
};

bool relay_installed = false;
bool exit_procedure_added = false;
// Set from the relay's own steps until the handler it passes the interrupt on to has returned.
volatile bool relay_running = false;

void TakeRelayOffAtExit() {
  if (relay_installed) RemoveSyncRelay();
}

}  // namespace

void StartCueTable() {
  for (int i = 0; i < kCueCount; ++i) CueTable[i] = kCues[i];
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
