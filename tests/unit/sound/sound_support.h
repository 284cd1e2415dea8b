// Rendering tiny modules through the real player and the virtual GF1, and measuring the result.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/gf1/gf1.h"
#include "machine/gf1/volume.h"
#include "tools/modfile/mod_writer.h"
#include "tools/modrender/render.h"

namespace sound_test {

constexpr int kVoices = 20;                               // the player's active voices
constexpr double kCardRate = 617400.0 / kVoices;          // 30870 frames a second
constexpr double kInterruptSeconds = 1193.0 / 1193182.0;  // the player's timer period
constexpr int kLeft = 0, kRight = 1;

// The card's frames at its own rate, as the renderer gives them.
struct Rendered {
  modrender::RenderReport report;
  std::vector<int16_t> stereo;  // left, right interleaved
  size_t frames() const { return stereo.size() / 2; }
  int16_t At(size_t frame, int side) const { return stereo[2 * frame + side]; }
  std::vector<double> Side(int side) const {
    std::vector<double> out(frames());
    for (size_t i = 0; i < out.size(); ++i) out[i] = At(i, side);
    return out;
  }
};

class KeepFrames : public modrender::FrameSink {
 public:
  explicit KeepFrames(std::vector<int16_t>& out) : out_(out) {}
  bool Write(const int16_t* stereo, size_t frames, uint32_t voices) override {
    EXPECT_EQ(voices, uint32_t(kVoices));
    out_.insert(out_.end(), stereo, stereo + 2 * frames);
    return true;
  }

 private:
  std::vector<int16_t>& out_;
};

inline Rendered RenderBytes(const std::vector<uint8_t>& bytes, double seconds = 0) {
  Rendered r;
  KeepFrames sink(r.stereo);
  modrender::RenderLimits limits;
  limits.seconds = seconds;
  r.report = modrender::Render(bytes, limits, sink);
  EXPECT_TRUE(r.report.ok) << r.report.error;
  EXPECT_EQ(r.report.active_voices, uint32_t(kVoices));
  return r;
}

// One pass through the song, or `seconds` of it.
inline Rendered Render(const modfile::Module& mod, double seconds = 0) {
  return RenderBytes(modfile::WriteMod(mod), seconds);
}

// A pattern of four channels with the given cells set: {row, channel, "C-2 01 000"}.
struct Placed {
  int row, channel;
  const char* cell;
};
inline modfile::Pattern PatternOf(std::initializer_list<Placed> cells, int channels = 4) {
  modfile::Pattern p(channels);
  for (const Placed& c : cells) p.Set(c.row, c.channel, c.cell);
  return p;
}

// Samples.
inline modfile::Sample Looped(std::vector<int8_t> data, uint32_t loop_start = 0,
                              uint32_t loop_length = 0, uint8_t volume = 64) {
  if (loop_length == 0) loop_length = uint32_t(data.size()) - loop_start;
  return modfile::Sample{.name = "looped",
                         .data = std::move(data),
                         .volume = volume,
                         .loop_start = loop_start,
                         .loop_length = loop_length};
}
inline std::vector<int8_t> SineCycle(int length, double amplitude = 120) {
  std::vector<int8_t> d(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i)
    d[size_t(i)] = int8_t(std::lround(amplitude * std::sin(2 * M_PI * i / length)));
  return d;
}
inline std::vector<int8_t> Constant(int length, int8_t value) {
  return std::vector<int8_t>(size_t(length), value);
}

// The chip's volume curve and pan law, as documented for the card: gain of a 12-bit log volume,
// 1.0 = full scale for a full-scale sample.
inline double Gain(int volume12) {
  return machine::Gf1VolumeGain(uint32_t(std::max(0, volume12))) / 65536.0;
}
inline int PanAttenuation(int steps) {
  return machine::kGf1PanAttenuation[size_t(steps & 15)];
}
inline int Volume12(uint16_t volume_word) {
  return volume_word >> 4;
}

// Frequency of a tone by its rising zero crossings between two frames, placed by linear
// interpolation between the frames around each crossing.
inline double ToneFrequency(const std::vector<double>& x, size_t from, size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = double(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / (last - first) * kCardRate;
}

inline double Peak(const std::vector<double>& x, size_t from, size_t to) {
  double p = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::abs(x[i]));
  return p;
}

inline double Decibels(double ratio) {
  return 20 * std::log10(ratio);
}

// The first frame at or after `from` whose value differs from the frame before it.
inline size_t FirstChange(const std::vector<double>& x, size_t from = 1) {
  for (size_t i = std::max<size_t>(from, 1); i < x.size(); ++i)
    if (x[i] != x[i - 1]) return i;
  return x.size();
}

inline size_t Frames(double seconds) {
  return size_t(std::lround(seconds * kCardRate));
}

}  // namespace sound_test
