#pragma once
// The handshake between the launcher and its part programs: the shared SyncRecord and the command
// line "CCWBTFMJJPI <far pointer in decimal>" that hands its address to a part.
#include <cstdint>

#include "platform/far_ptr.h"

namespace launcher {

// SyncRecord: three signed 16-bit words at SyncPtr, written by the launcher's timer relay.
constexpr uint16_t kSyncOrder = 0;  // the song's order-list position (1-based)
constexpr uint16_t kSyncRow = 2;    // its row (1-based; 64 before the first row)
constexpr uint16_t kSyncCue = 4;    // the cue of the last cue-table entry that fired, 0 before
constexpr int32_t kSyncRecordBytes = 6;

constexpr char kHandshakeToken[] = "CCWBTFMJJPI";

extern platform::FarPtr SyncPtr;  // nil until the command line or the launcher sets it
extern bool Launched;             // started with the token

// Start-up step: reads the command line; with the token as argument 1, Launched is set and
// SyncPtr is argument 2 as a number (nil when it is not one).
void StartHandshake();

// The far address of one field of the record.
inline platform::FarPtr SyncField(uint16_t field) {
  return platform::MakeFar(platform::FarSegment(SyncPtr),
                           uint16_t(platform::FarOffset(SyncPtr) + field));
}

}  // namespace launcher
