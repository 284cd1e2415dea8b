#pragma once
// Where each of the six parts starts in the music, by the cues the launcher delivers: the first
// part with the song's first cue, each later one at the cue that ends the part before it. The
// video's chapters and the page of a run both go by it.
#include <array>
#include <cstdint>
#include <string>

#include "launcher/cues.h"
#include "parts/part_names.h"

namespace host_launch {

constexpr int kParts = parts::kParts;
// "1 Plasma".."6 Scroller": each part's number and the name the parts give it.
inline const std::array<std::string, kParts> kPartTitles = [] {
  std::array<std::string, kParts> titles;
  for (int i = 0; i < kParts; ++i) titles[i] = std::to_string(i + 1) + " " + parts::kPartNames[i];
  return titles;
}();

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
