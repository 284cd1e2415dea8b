#pragma once
// Where each of the six parts starts in the music, by the cues the launcher delivers: the first
// part with the song's first cue, each later one at the cue that ends the part before it. The
// video's chapters and the page of a run both go by it.
#include <cstdint>

#include "launcher/cues.h"

namespace host_launch {

constexpr const char* kPartTitles[] = {"1 Plasma", "2 Starfield", "3 Tunnel",
                                       "4 Fire",   "5 Rotozoomer", "6 Scroller"};
constexpr int kParts = sizeof kPartTitles / sizeof kPartTitles[0];

// Whether `cue` is one the launcher delivers (an entry of its table): the record holds other
// values before the song starts (the memory it was made in, then kCueNone).
constexpr bool DeliveredCue(int cue) {
  for (const launcher::CueEntry& entry : launcher::kSongCues)
    if (entry.Cue == cue) return true;
  return false;
}

// Whether the cue `cue`, arriving when `parts_started` parts have started, starts the next one.
constexpr bool StartsPart(int parts_started, int16_t cue) {
  return parts_started < kParts && DeliveredCue(cue) &&
         (parts_started == 0 || launcher::EndsPart(cue));
}

}  // namespace host_launch
