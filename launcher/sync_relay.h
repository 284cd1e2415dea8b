#pragma once
// The music sync relay: at every timer interrupt it copies the player's song position into the
// SyncRecord and, when the song has reached the next entry of the cue table, stores that entry's
// cue there; then it passes the interrupt on to the handler it was installed in front of.
#include <cstdint>

#include "launcher/cues.h"
#include "platform/far_ptr.h"

namespace launcher {

extern CueEntry CueTable[kCueCount];   // entry n is CueTable[n - 1]
extern int16_t CueIndex;               // the next entry to fire, 1 to kCueCount
extern platform::FarPtr SavedInt8Vector;  // the handler the relay passes each interrupt on to

void StartCueTable();  // start-up step: fills CueTable from kSongCues

// The interrupt 8 body.
platform::FarPtr SyncTimerHandler();

// Puts the relay on interrupt 8 in front of the handler found there; the relay also comes off
// through an exit procedure, so a run that ends early leaves nothing of it installed.
void InstallSyncRelay();
void RemoveSyncRelay();

}  // namespace launcher
