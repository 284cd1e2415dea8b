// The resampler's rate factor: the input taken as running a little faster or slower than its
// nominal rate, as for an audio device whose clock differs from the card's. A tone comes out
// higher by the factor, and the input lasts fewer output frames by the factor.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "machine/gf1/gf1.h"
#include "machine/sound/resampler.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kOut = 44100;

std::vector<int16_t> Sine(double hz, double rate, size_t frames) {
  std::vector<int16_t> s(2 * frames);
  for (size_t i = 0; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] = int16_t(std::lround(16000 * std::sin(2 * kPi * hz * i / rate)));
  return s;
}

// Level in dB (against 16000) of the component at `hz` in the left channel, Hann-windowed.
double LevelDb(const std::vector<int16_t>& stereo, double hz, size_t from, size_t n) {
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
    re += stereo[2 * (from + i)] * w * std::cos(2 * kPi * hz * i / kOut);
    im += stereo[2 * (from + i)] * w * std::sin(2 * kPi * hz * i / kOut);
    wsum += w;
  }
  return 20 * std::log10(2 * std::hypot(re, im) / wsum / 16000);
}

TEST(ResamplerRateFactor, RaisesThePitchAndShortensTheInputByTheFactor) {
  struct Case {
    uint32_t voices;
    double factor, expected;  // the factor asked for, the one that holds (within the bounds)
  };
  for (const Case& c : {Case{20, 1.005, 1.005}, Case{20, 1 / 1.005, 1 / 1.005}, Case{20, 1, 1},
                        Case{14, 1.01, 1.01}, Case{14, 0.99, 0.99}, Case{32, 1.5, 1.02}}) {
    SCOPED_TRACE(testing::Message() << c.voices << " voices, factor " << c.factor);
    const double in_rate = double(machine::kGf1VoiceClock) / c.voices;
    const size_t in_frames = size_t(in_rate * 2);
    const auto in = Sine(1000, in_rate, in_frames);
    machine::Resampler r(machine::kGf1VoiceClock, c.voices, kOut);
    r.SetRateFactor(c.factor);
    EXPECT_NEAR(r.rate_factor(), c.expected, 1e-12);
    std::vector<int16_t> out;
    for (size_t i = 0; i < in_frames; i += 1000)
      r.Push(&in[2 * i], std::min<size_t>(1000, in_frames - i), out);
    r.Finish(out);
    // Two seconds of input last 2 * 44100 / factor output frames.
    EXPECT_NEAR(double(out.size() / 2), 2.0 * kOut / c.expected, 2.0);
    const size_t n = 32768, from = (out.size() / 2 - n) / 2;
    EXPECT_NEAR(LevelDb(out, 1000 * c.expected, from, n), 0.0, 0.1);
    if (c.expected != 1) {
      EXPECT_LT(LevelDb(out, 1000, from, n), -20.0);  // not the old pitch
    }
  }
}

TEST(ResamplerRateFactor, SuppressesImagesAsWithoutAFactor) {
  // 20 voices, taken 0.5 % fast: a 12 kHz tone comes out at 12060 Hz, its image would lie at
  // 30870 * 1.005 - 12060 Hz.
  const double in_rate = double(machine::kGf1VoiceClock) / 20, factor = 1.005;
  const auto in = Sine(12000, in_rate, 40000);
  machine::Resampler r(machine::kGf1VoiceClock, 20, kOut);
  r.SetRateFactor(factor);
  std::vector<int16_t> out;
  r.Push(in.data(), in.size() / 2, out);
  const size_t n = 16384, from = (out.size() / 2 - n) / 2;
  EXPECT_NEAR(LevelDb(out, 12000 * factor, from, n), 0.0, 0.1);
  EXPECT_LT(LevelDb(out, (in_rate - 12000) * factor, from, n), -70.0);
}

TEST(ResamplerRateFactor, ChangesWithoutABreakInTheSound) {
  // A slow tone through changes of the factor every block: no step in the output larger than the
  // tone's own from one frame to the next.
  const uint32_t voices = 20;
  const double in_rate = double(machine::kGf1VoiceClock) / voices;
  const auto in = Sine(200, in_rate, size_t(in_rate));
  machine::Resampler r(machine::kGf1VoiceClock, voices, kOut);
  std::vector<int16_t> out;
  for (size_t i = 0, k = 0; i < in.size() / 2; i += 512, ++k) {
    r.SetRateFactor(k % 2 ? 1.01 : 0.99);
    r.Push(&in[2 * i], std::min<size_t>(512, in.size() / 2 - i), out);
  }
  const double largest_step = 16000 * 2 * kPi * 200 * 1.01 / kOut;  // the sine's steepest
  for (size_t j = 100; j + 1 < out.size() / 2; ++j)
    ASSERT_LE(std::abs(out[2 * (j + 1)] - out[2 * j]), largest_step * 1.05 + 2) << j;
}

}  // namespace
