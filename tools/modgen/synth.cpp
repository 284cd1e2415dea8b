#include "tools/modgen/synth.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace modgen {
namespace {

// Taylor series of sin(pi/2 x) to x^9 for x in [0, 1] (error below 4e-6), all in Q30.
int64_t QuarterSine(int64_t x) {
  constexpr int64_t kC1 = 1686629713;  // pi/2
  constexpr int64_t kC3 = -693598668;  // -(pi/2)^3 / 3!
  constexpr int64_t kC5 = 85569306;    // (pi/2)^5 / 5!
  constexpr int64_t kC7 = -5026995;    // -(pi/2)^7 / 7!
  constexpr int64_t kC9 = 172272;      // (pi/2)^9 / 9!
  const int64_t x2 = x * x >> 30;
  int64_t sum = kC9;
  sum = kC7 + (sum * x2 >> 30);
  sum = kC5 + (sum * x2 >> 30);
  sum = kC3 + (sum * x2 >> 30);
  sum = kC1 + (sum * x2 >> 30);
  return sum * x >> 30;
}

}  // namespace

int32_t Sine(uint32_t phase) {
  const uint32_t quadrant = phase >> 30;
  int64_t x = phase & 0x3FFFFFFF;                // Q30 position in the quarter
  if (quadrant & 1) x = (int64_t{1} << 30) - x;  // falling quarters mirror the rising ones
  const int64_t value = std::min<int64_t>(QuarterSine(x) >> 15, 32767);
  return static_cast<int32_t>(quadrant & 2 ? -value : value);
}

uint32_t PhaseStep(int64_t hz_q8, int rate) {
  return static_cast<uint32_t>((hz_q8 << 24) / rate);
}

int32_t Noise::Next() {
  // xorshift32
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<int32_t>(state_ >> 16) - 32768;
}

Decay::Decay(int half_life) {
  // The factor f with f^half_life = 1/2, found by bisection in Q30 fixed point.
  int64_t low = 0, high = int64_t{1} << 30;
  while (high - low > 1) {
    const int64_t mid = (low + high) / 2;
    int64_t power = int64_t{1} << 30, base = mid;
    for (int n = half_life; n > 0; n >>= 1) {
      if (n & 1) power = power * base >> 30;
      base = base * base >> 30;
    }
    (power < (int64_t{1} << 29) ? low : high) = mid;
  }
  factor_ = high;
}

std::vector<int32_t> Harmonics(int length, std::initializer_list<int> weights, int cycles) {
  std::vector<int32_t> wave(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    int64_t sum = 0;
    int harmonic = 1;
    for (int weight : weights) {
      // The phase of harmonic h at sample i: h x cycles x i / length of a turn, exactly.
      const uint64_t turn = (uint64_t{1} << 32) * static_cast<uint64_t>(harmonic * cycles) *
                            static_cast<uint64_t>(i) / static_cast<uint64_t>(length);
      sum += static_cast<int64_t>(weight) * Sine(static_cast<uint32_t>(turn));
      ++harmonic;
    }
    wave[static_cast<size_t>(i)] = static_cast<int32_t>(sum / 1024);
  }
  return wave;
}

void FadeOut(std::vector<int32_t>& wave, int samples) {
  const int length = static_cast<int>(wave.size());
  samples = std::min(samples, length);
  for (int i = 0; i < samples; ++i) {
    int32_t& v = wave[static_cast<size_t>(length - samples + i)];
    v = static_cast<int32_t>(static_cast<int64_t>(v) * (samples - i) / samples);
  }
}

std::vector<int8_t> Normalize(const std::vector<int32_t>& wave, int peak) {
  int64_t largest = 1;
  for (int32_t v : wave) largest = std::max<int64_t>(largest, std::llabs(v));
  std::vector<int8_t> out;
  out.reserve(wave.size());
  for (int32_t v : wave) {
    const int64_t scaled = static_cast<int64_t>(v) * peak;
    // Round half away from zero.
    const int64_t rounded = (scaled >= 0 ? scaled + largest / 2 : scaled - largest / 2) / largest;
    out.push_back(static_cast<int8_t>(std::clamp<int64_t>(rounded, -127, 127)));
  }
  return out;
}

}  // namespace modgen
