// The soundtrack's instruments: small synthesized 8-bit samples, most of them looped so that
// they stay short and notes can be held.
#pragma once

#include <array>

#include "tools/modfile/mod_writer.h"

namespace modgen {

// Sample numbers as the patterns use them.
enum Instrument {
  kKick = 1,
  kSnare,
  kHat,
  kOpenHat,
  kCrash,  // a kick under a cymbal; offset 0x04 skips the kick
  kTom,
  kBass,
  kLead,
  kPadMinor,  // a minor triad, played at its root
  kPadMajor,  // a major triad, played at its root
  kSquare,    // the chip square for arpeggio chords
  kNoise,     // looped noise for risers
};

std::array<modfile::Sample, modfile::kMaxSamples> MakeInstruments();

}  // namespace modgen
