#include "machine/gf1/mix.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GF1_MIX_AVX2 1
#endif

#include "machine/gf1/volume.h"

namespace machine {
namespace {

template <int32_t (*SampleAt)(const uint8_t*, int32_t), typename Sum>
void MixLoop(const uint8_t* dram, int32_t pos, int32_t step, int32_t gl, int32_t gr, Sum* left,
             Sum* right, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t s = SampleAt(dram, pos);
    left[i] += Sum{s} * gl;
    right[i] += Sum{s} * gr;
    pos += step;
  }
}

#if GF1_MIX_AVX2

// Adds eight 32-bit products to eight sums.
__attribute__((target("avx2"))) inline void AddEight(Gf1Mix* to, __m256i products) {
  __m256i* low = reinterpret_cast<__m256i*>(to);
  __m256i* high = reinterpret_cast<__m256i*>(to + 4);
  _mm256_storeu_si256(low,
                      _mm256_add_epi64(_mm256_loadu_si256(low),
                                       _mm256_cvtepi32_epi64(_mm256_castsi256_si128(products))));
  _mm256_storeu_si256(
      high, _mm256_add_epi64(_mm256_loadu_si256(high),
                             _mm256_cvtepi32_epi64(_mm256_extracti128_si256(products, 1))));
}
__attribute__((target("avx2"))) inline void AddEight(Gf1Mix32* to, __m256i products) {
  __m256i* at = reinterpret_cast<__m256i*>(to);
  _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), products));
}

// Eight frames at a time: one gather fetches each frame's two neighbouring bytes as part of a
// 32-bit word. A sample is within [-32768, 32767] and a gain below 65536, so the product fits in
// 32 bits and only the sums need 64. Returns the frames mixed (a multiple of 8); the caller mixes
// the rest.
template <typename Sum>
__attribute__((target("avx2"))) size_t MixAvx2(const uint8_t* dram, int32_t pos, int32_t step,
                                               int32_t gl, int32_t gr, Sum* left, Sum* right,
                                               size_t n) {
  const size_t blocks = n / 8 * 8;
  if (blocks == 0) return 0;
  // The words are read at byte address a - offset (bytes `offset` and `offset + 1` are the pair),
  // which must lie inside card memory for every frame. Positions move monotonically, so the
  // first and last frame bound them; near the ends of memory the plain loop takes over.
  const int64_t first = int64_t{pos} >> kGf1FractionBits;
  const int64_t last = (int64_t{pos} + int64_t{step} * int64_t(blocks - 1)) >> kGf1FractionBits;
  const int64_t low = std::min(first, last);
  const int64_t high = std::max(first, last);
  int32_t offset;
  if (low >= 0 && high <= int64_t{kGf1DramMask} - 3) {
    offset = 0;
  } else if (low >= 2 && high <= int64_t{kGf1DramMask} - 1) {
    offset = 2;
  } else {
    return 0;
  }
  const __m128i shift_first = _mm_cvtsi32_si128(24 - 8 * offset);
  const __m128i shift_second = _mm_cvtsi32_si128(16 - 8 * offset);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i p =
      _mm256_add_epi32(_mm256_set1_epi32(pos), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
  const __m256i advance = _mm256_set1_epi32(step * 8);
  const __m256i back = _mm256_set1_epi32(offset);
  const __m256i fraction_mask = _mm256_set1_epi32(kGf1FractionMask);
  const __m256i gain_left = _mm256_set1_epi32(gl);
  const __m256i gain_right = _mm256_set1_epi32(gr);
  const int* base = reinterpret_cast<const int*>(dram);
  for (size_t i = 0; i < blocks; i += 8) {
    const __m256i address = _mm256_sub_epi32(_mm256_srai_epi32(p, kGf1FractionBits), back);
    const __m256i word = _mm256_i32gather_epi32(base, address, 1);
    const __m256i s0 = _mm256_srai_epi32(_mm256_sll_epi32(word, shift_first), 24);
    const __m256i s1 = _mm256_srai_epi32(_mm256_sll_epi32(word, shift_second), 24);
    const __m256i fraction = _mm256_and_si256(p, fraction_mask);
    const __m256i s = _mm256_add_epi32(
        _mm256_slli_epi32(s0, 8),
        _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), fraction), 1));
    AddEight(left + i, _mm256_mullo_epi32(s, gain_left));
    AddEight(right + i, _mm256_mullo_epi32(s, gain_right));
    p = _mm256_add_epi32(p, advance);
  }
  return blocks;
}

// Four 64-bit sums in Q16, already rounded, to 16-bit samples in the low half (as 32 bits).
__attribute__((target("avx2"))) inline __m128i SaturatedAvx2(__m256i x) {
  const __m256i highest = _mm256_set1_epi64x(INT32_MAX);
  const __m256i lowest = _mm256_set1_epi64x(INT32_MIN);
  x = _mm256_blendv_epi8(x, highest, _mm256_cmpgt_epi64(x, highest));
  x = _mm256_blendv_epi8(x, lowest, _mm256_cmpgt_epi64(lowest, x));
  const __m256i low_halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm_srai_epi32(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(x, low_halves)),
                        kGf1GainShift);
}

// Four frames at a time. Clamping x + 0.5 (in Q16) to 32 bits before the shift gives the same
// result as shifting first and clamping to 16 bits, and AVX2 has 32-bit but no 64-bit
// arithmetic shifts.
__attribute__((target("avx2"))) size_t ToStereoAvx2(const Gf1Mix* left, const Gf1Mix* right,
                                                    Gf1Mix common_left, Gf1Mix common_right,
                                                    int16_t* stereo, size_t n) {
  const size_t blocks = n / 4 * 4;
  const __m256i add_left = _mm256_set1_epi64x(common_left + (Gf1Mix{1} << (kGf1GainShift - 1)));
  const __m256i add_right = _mm256_set1_epi64x(common_right + (Gf1Mix{1} << (kGf1GainShift - 1)));
  for (size_t i = 0; i < blocks; i += 4) {
    const __m128i l = SaturatedAvx2(
        _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i)), add_left));
    const __m128i r = SaturatedAvx2(_mm256_add_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i)), add_right));
    const __m128i frames = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stereo + 2 * i), frames);
  }
  return blocks;
}

// Eight frames at a time from 32-bit sums, which stay below 2^31 with the rounding added, so the
// shift alone brings them into 16 bits.
__attribute__((target("avx2"))) size_t ToStereoAvx2(const Gf1Mix32* left, const Gf1Mix32* right,
                                                    Gf1Mix32 common_left, Gf1Mix32 common_right,
                                                    int16_t* stereo, size_t n) {
  const size_t blocks = n / 8 * 8;
  const __m256i add_left = _mm256_set1_epi32(common_left + (1 << (kGf1GainShift - 1)));
  const __m256i add_right = _mm256_set1_epi32(common_right + (1 << (kGf1GainShift - 1)));
  for (size_t i = 0; i < blocks; i += 8) {
    const __m256i l = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i)), add_left),
        kGf1GainShift);
    const __m256i r = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i)),
                         add_right),
        kGf1GainShift);
    // Within each 128-bit half: l0 r0 l1 r1 l2 r2 l3 r3, so the halves are frames 0-3 and 4-7.
    const __m256i frames =
        _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stereo + 2 * i), frames);
  }
  return blocks;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

#endif

}  // namespace

template <typename Sum>
void Gf1MixMoving8Plain(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                        int32_t gain_right, Sum* left, Sum* right, size_t n) {
  MixLoop<Gf1Sample8At>(dram, pos, step, gain_left, gain_right, left, right, n);
}
template void Gf1MixMoving8Plain(const uint8_t*, int32_t, int32_t, int32_t, int32_t, Gf1Mix*,
                                 Gf1Mix*, size_t);
template void Gf1MixMoving8Plain(const uint8_t*, int32_t, int32_t, int32_t, int32_t, Gf1Mix32*,
                                 Gf1Mix32*, size_t);

template <typename Sum>
void Gf1MixToStereoPlain(const Sum* left, const Sum* right, Sum common_left, Sum common_right,
                         int16_t* stereo, size_t n) {
  auto saturated = [](Sum x) {
    const Sum rounded = (x + (Sum{1} << (kGf1GainShift - 1))) >> kGf1GainShift;
    return static_cast<int16_t>(std::clamp<Sum>(rounded, INT16_MIN, INT16_MAX));
  };
  for (size_t i = 0; i < n; ++i) {
    stereo[2 * i] = saturated(left[i] + common_left);
    stereo[2 * i + 1] = saturated(right[i] + common_right);
  }
}
template void Gf1MixToStereoPlain(const Gf1Mix*, const Gf1Mix*, Gf1Mix, Gf1Mix, int16_t*, size_t);
template void Gf1MixToStereoPlain(const Gf1Mix32*, const Gf1Mix32*, Gf1Mix32, Gf1Mix32, int16_t*,
                                  size_t);

namespace {

template <typename Sum>
void Moving8(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left, int32_t gain_right,
             Sum* left, Sum* right, size_t n) {
  size_t done = 0;
#if GF1_MIX_AVX2
  if (kHasAvx2) done = MixAvx2(dram, pos, step, gain_left, gain_right, left, right, n);
#endif
  MixLoop<Gf1Sample8At>(dram, pos + static_cast<int32_t>(static_cast<uint32_t>(step) * done), step,
                        gain_left, gain_right, left + done, right + done, n - done);
}

template <typename Sum>
void ToStereo(const Sum* left, const Sum* right, Sum common_left, Sum common_right, int16_t* stereo,
              size_t n) {
  size_t done = 0;
#if GF1_MIX_AVX2
  if (kHasAvx2) done = ToStereoAvx2(left, right, common_left, common_right, stereo, n);
#endif
  Gf1MixToStereoPlain(left + done, right + done, common_left, common_right, stereo + 2 * done,
                      n - done);
}

}  // namespace

void Gf1MixMoving8(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                   int32_t gain_right, Gf1Mix* left, Gf1Mix* right, size_t n) {
  Moving8(dram, pos, step, gain_left, gain_right, left, right, n);
}
void Gf1MixMoving8(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                   int32_t gain_right, Gf1Mix32* left, Gf1Mix32* right, size_t n) {
  Moving8(dram, pos, step, gain_left, gain_right, left, right, n);
}

void Gf1MixMoving16(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                    int32_t gain_right, Gf1Mix* left, Gf1Mix* right, size_t n) {
  MixLoop<Gf1Sample16At>(dram, pos, step, gain_left, gain_right, left, right, n);
}
void Gf1MixMoving16(const uint8_t* dram, int32_t pos, int32_t step, int32_t gain_left,
                    int32_t gain_right, Gf1Mix32* left, Gf1Mix32* right, size_t n) {
  MixLoop<Gf1Sample16At>(dram, pos, step, gain_left, gain_right, left, right, n);
}

void Gf1MixToStereo(const Gf1Mix* left, const Gf1Mix* right, Gf1Mix common_left,
                    Gf1Mix common_right, int16_t* stereo, size_t n) {
  ToStereo(left, right, common_left, common_right, stereo, n);
}
void Gf1MixToStereo(const Gf1Mix32* left, const Gf1Mix32* right, Gf1Mix32 common_left,
                    Gf1Mix32 common_right, int16_t* stereo, size_t n) {
  ToStereo(left, right, common_left, common_right, stereo, n);
}

bool Gf1MixHasVectorForm() {
#if GF1_MIX_AVX2
  return kHasAvx2;
#else
  return false;
#endif
}

}  // namespace machine
