// Integer sound synthesis for the soundtrack's samples. Everything is integer arithmetic, so the
// same source gives the same bytes on every machine and compiler.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace modgen {

// Playback rates of an 8-bit sample on the Amiga clock (3546895 Hz / period): a sample made at
// kRateC2 sounds at its own pitch when played as C-2 (period 428), kRateC3 as C-3 (214).
inline constexpr int kRateC2 = 8287;
inline constexpr int kRateC3 = 16574;

// Full turn = 2^32. Result in Q15 (-32767..32767).
int32_t Sine(uint32_t phase);

// Phase step per sample for a frequency in 1/256 Hz at a sample rate.
uint32_t PhaseStep(int64_t hz_q8, int rate);

// White noise from a fixed seed: Q15 values.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  int32_t Next();

 private:
  uint32_t state_;
};

// An exponential decay: Level() starts at 1.0 (Q30) and halves every `half_life` samples.
class Decay {
 public:
  explicit Decay(int half_life);
  int64_t Level() const { return level_; }
  void Step() { level_ = level_ * factor_ >> 30; }

 private:
  int64_t level_ = int64_t{1} << 30;
  int64_t factor_;
};

// a x b for a in Q15 and b in Q30, back to Q15.
inline int32_t Scale(int32_t a, int64_t b_q30) {
  return static_cast<int32_t>(a * b_q30 >> 30);
}

// One-pole low-pass filter; `amount` (Q16) is how much of the distance to the input each step
// covers: 65536 passes everything, small values keep only the lows.
class LowPass {
 public:
  explicit LowPass(int32_t amount) : amount_(amount) {}
  int32_t Next(int32_t in) {
    state_ += (static_cast<int64_t>(in) - state_) * amount_ >> 16;
    return static_cast<int32_t>(state_);
  }

 private:
  int64_t state_ = 0;
  int32_t amount_;
};

// One cycle of `length` samples made of harmonics 1, 2, 3 ... with the given weights (any
// integer scale). The result is in arbitrary units; Normalize it.
std::vector<int32_t> Harmonics(int length, std::initializer_list<int> weights, int cycles = 1);

// Fades the last `samples` values linearly to zero, so a one-shot sample ends without a click.
void FadeOut(std::vector<int32_t>& wave, int samples);

// Scales to a peak of `peak` (1..127) and converts to signed 8-bit, rounding to nearest.
std::vector<int8_t> Normalize(const std::vector<int32_t>& wave, int peak);

}  // namespace modgen
