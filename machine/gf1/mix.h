#pragma once
// The mixer's inner loops: reading interpolated samples from card memory and adding a moving voice
// into the block's sums.
#include <cstddef>
#include <cstdint>

#include "machine/gf1/gf1.h"

namespace machine {

// The mix keeps the full products (16-bit sample times Q16 gain) and rounds once per frame.
using Gf1Mix = int64_t;

constexpr int32_t kGf1FractionBits = 9;
constexpr int32_t kGf1FractionMask = (1 << kGf1FractionBits) - 1;

// 8-bit sample at a wave position, interpolated linearly, scaled to 16 bits.
inline int32_t Gf1Sample8At(const uint8_t* dram, int32_t pos) {
  const uint32_t a = static_cast<uint32_t>(pos >> kGf1FractionBits) & kGf1DramMask;
  const int32_t s0 = static_cast<int8_t>(dram[a]);
  const int32_t s1 = static_cast<int8_t>(dram[(a + 1) & kGf1DramMask]);
  return (s0 << 8) + (((s1 - s0) * (pos & kGf1FractionMask)) >> 1);
}

// 16-bit data: the address counts words within a 256 KiB bank.
inline int32_t Gf1Word16(const uint8_t* dram, uint32_t a) {
  const uint32_t b = (a & 0xC0000u) | ((a << 1) & 0x3FFFEu);
  return static_cast<int16_t>(dram[b] | dram[b + 1] << 8);
}

inline int32_t Gf1Sample16At(const uint8_t* dram, int32_t pos) {
  const uint32_t a = static_cast<uint32_t>(pos >> kGf1FractionBits) & kGf1DramMask;
  const int32_t s0 = Gf1Word16(dram, a);
  const int32_t s1 = Gf1Word16(dram, (a + 1) & kGf1DramMask);
  return s0 + (((s1 - s0) * (pos & kGf1FractionMask)) >> kGf1FractionBits);
}

// Sums of a block are kept in 64 bits, or in 32 when the block's gains bound every frame's sum
// (Gf1SumsFit32): then they are exactly the same numbers, with half the memory traffic.
using Gf1Mix32 = int32_t;

// Largest total of gains (per side) for which 32-bit sums cannot overflow, rounding included:
// 32768 * 65534 + 32768 < 2^31.
constexpr int32_t kGf1Mix32GainTotal = 65534;

// Adds n frames of a voice moving from `pos` by `step` per frame at constant gains (at most
// 65535) into left and right. No bound lies inside the stretch. The 8-bit form uses the
// processor's vector gathers where it has them; every form gives the same sums.
void Gf1MixMoving8(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                   int32_t gain_right, Gf1Mix* left, Gf1Mix* right, size_t n);
void Gf1MixMoving8(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                   int32_t gain_right, Gf1Mix32* left, Gf1Mix32* right, size_t n);
void Gf1MixMoving16(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                    int32_t gain_right, Gf1Mix* left, Gf1Mix* right, size_t n);
void Gf1MixMoving16(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                    int32_t gain_right, Gf1Mix32* left, Gf1Mix32* right, size_t n);

// Rounds the block's sums (plus a part common to all frames) to 16 bits with saturation and
// interleaves them into stereo frames.
void Gf1MixToStereo(const Gf1Mix* left, const Gf1Mix* right, Gf1Mix common_left,
                    Gf1Mix common_right, int16_t* stereo, size_t n);
void Gf1MixToStereo(const Gf1Mix32* left, const Gf1Mix32* right, Gf1Mix32 common_left,
                    Gf1Mix32 common_right, int16_t* stereo, size_t n);

// The plain loops, and whether the processor has the faster forms (tests compare them).
template <typename Sum>
void Gf1MixMoving8Plain(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                        int32_t gain_right, Sum* left, Sum* right, size_t n);
template <typename Sum>
void Gf1MixToStereoPlain(const Sum* left, const Sum* right, Sum common_left, Sum common_right,
                         int16_t* stereo, size_t n);
bool Gf1MixHasVectorForm();

}  // namespace machine
