#pragma once
// Gaps in a recording: stretches of digital silence (every channel exactly 0) inside the sound,
// as a player that ran dry leaves them. The silence before the first sound and after the last is
// not a gap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wavgaps {

// The shortest silence that counts as a gap: music has no exact silence this long between notes.
constexpr double kShortestGapSeconds = 0.05;

struct Pcm {
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  double seconds() const { return rate ? double(frames()) / rate : 0; }
};

// Reads a 16-bit PCM WAV; a data chunk whose size was never filled in (a capture cut short) is
// read to the end of the file, and a header without a rate (DOSBox fills it in only when its
// capture ends) takes `rate_if_none`, when given. "" or why not.
std::string ReadWav(const std::string& path, Pcm* pcm, uint32_t rate_if_none = 0);

struct Gaps {
  size_t count = 0;
  double seconds = 0;  // all of them together
};
Gaps FindGaps(const Pcm& pcm, double shortest_seconds = kShortestGapSeconds);

// What a summary says of a recording: one warning a line, none when it is whole. `song_seconds`
// 0: no length check.
std::vector<std::string> Warnings(const Pcm& pcm, double song_seconds);

}  // namespace wavgaps
