// The vector forms of the mixer's and the resampler's inner loops give exactly what the plain
// loops give, also at the extremes where a wrong width or a wrong address would show.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "machine/gf1/gf1.h"
#include "machine/gf1/mix.h"
#include "machine/gf1/volume.h"
#include "machine/sound/resampler.h"

namespace {

using machine::Gf1Mix;
using machine::kGf1DramMask;

struct MixCase {
  const char* what;
  uint32_t address;  // of the first frame, in bytes
  int32_t step;      // per frame, in 1/512 bytes
  size_t frames;
};

// Both forms add the voice to sums that already hold something; 64- and 32-bit sums.
template <typename Sum>
void ExpectSameSums(const uint8_t* dram, int32_t pos, int32_t step, int32_t gl, int32_t gr,
                    size_t frames, const char* what) {
  std::vector<Sum> l1(frames, 5), r1(frames, -5), l2 = l1, r2 = r1;
  machine::Gf1MixMoving8(dram, pos, step, gl, gr, l1.data(), r1.data(), frames);
  machine::Gf1MixMoving8Plain(dram, pos, step, gl, gr, l2.data(), r2.data(), frames);
  ASSERT_EQ(l1, l2) << what << ", position " << pos << ", " << sizeof(Sum) * 8 << "-bit sums";
  ASSERT_EQ(r1, r2) << what << ", position " << pos << ", " << sizeof(Sum) * 8 << "-bit sums";
}

TEST(Gf1VectorForms, MovingVoiceMixesAsThePlainLoop) {
  if (!machine::Gf1MixHasVectorForm()) GTEST_SKIP() << "no vector form on this processor";
  // Card memory of random bytes with the extremes at both ends, where the reads wrap.
  auto dram = std::make_unique<uint8_t[]>(machine::kGf1DramBytes);
  std::mt19937 rng(7);
  for (uint32_t i = 0; i < machine::kGf1DramBytes; ++i) dram[i] = static_cast<uint8_t>(rng());
  for (uint32_t i : {0u, 1u, 2u, 3u}) dram[i] = 0x80;
  for (uint32_t i : {kGf1DramMask, kGf1DramMask - 1, kGf1DramMask - 2}) dram[i] = 0x7F;

  const MixCase cases[] = {
      {"forward, fraction steps", 5000, 347, 512},
      {"backward", 90000, -1000, 300},
      {"fast forward", 100, 512 * 9 + 77, 200},
      {"at the start of memory", 0, 13, 64},
      {"backward onto address 0", 40, -300, 64},
      {"at the end of memory", kGf1DramMask - 40, 300, 64},
      {"across the end (wraps to 0)", kGf1DramMask - 3, 200, 64},
      {"not a multiple of 8", 777, 1023, 37},
      {"shorter than 8", 12345, 600, 5},
  };
  for (const MixCase& c : cases) {
    for (int32_t fraction : {0, 1, 511}) {
      const int32_t pos = static_cast<int32_t>(c.address << machine::kGf1FractionBits) + fraction;
      // Loudest gains on both sides, and an uneven pair.
      for (auto [gl, gr] : {std::pair{65535, 65535}, std::pair{machine::kGf1GainTable[4095], 3}}) {
        ExpectSameSums<Gf1Mix>(dram.get(), pos, c.step, gl, gr, c.frames, c.what);
        ExpectSameSums<machine::Gf1Mix32>(dram.get(), pos, c.step, gl, gr, c.frames, c.what);
      }
    }
  }
}

TEST(Gf1VectorForms, SumsRoundAndSaturateAsThePlainLoop) {
  if (!machine::Gf1MixHasVectorForm()) GTEST_SKIP() << "no vector form on this processor";
  // Sums at the rounding and clamping edges, far beyond 32 bits (32 loud voices), and random.
  constexpr Gf1Mix kHalf = Gf1Mix{1} << 15;
  std::vector<Gf1Mix> edges = {0,
                               kHalf - 1,
                               kHalf,
                               -kHalf,
                               -kHalf - 1,
                               Gf1Mix{32767} << 16,
                               (Gf1Mix{32767} << 16) + kHalf - 1,
                               (Gf1Mix{32767} << 16) + kHalf,
                               Gf1Mix{-32768} << 16,
                               (Gf1Mix{-32768} << 16) - kHalf,
                               (Gf1Mix{-32768} << 16) - kHalf - 1,
                               Gf1Mix{INT32_MAX},
                               Gf1Mix{INT32_MIN},
                               Gf1Mix{INT32_MAX} + 1,
                               Gf1Mix{INT32_MIN} - 1,
                               Gf1Mix{1} << 36,
                               -(Gf1Mix{1} << 36)};
  std::mt19937_64 rng(3);
  for (int i = 0; i < 2000; ++i) {
    edges.push_back(static_cast<Gf1Mix>(rng()) >> (27 + i % 8));  // about 29 to 36 bits
  }
  std::vector<Gf1Mix> right(edges.rbegin(), edges.rend());
  for (Gf1Mix common : {Gf1Mix{0}, Gf1Mix{-12345678}, Gf1Mix{1} << 33}) {
    const size_t n = edges.size();
    std::vector<int16_t> vector(2 * n), plain(2 * n);
    machine::Gf1MixToStereo(edges.data(), right.data(), common, -common, vector.data(), n);
    machine::Gf1MixToStereoPlain(edges.data(), right.data(), common, -common, plain.data(), n);
    ASSERT_EQ(vector, plain) << "common part " << common;
  }
  // 32-bit sums: everything the gain bound allows, at the rounding edges and random.
  constexpr int32_t kMost = 32768 * machine::kGf1Mix32GainTotal;
  std::vector<int32_t> narrow = {0,     (1 << 15) - 1, 1 << 15,   -(1 << 15), -(1 << 15) - 1,
                                 kMost, -kMost,        kMost - 1, -kMost + 1};
  std::mt19937 rng32(5);
  for (int i = 0; i < 2000; ++i) {
    narrow.push_back(
        static_cast<int32_t>(static_cast<int64_t>(rng32() % (2u * kMost + 1)) - kMost));
  }
  std::vector<int32_t> narrow_right(narrow.rbegin(), narrow.rend());
  std::vector<int16_t> vector(2 * narrow.size()), plain(2 * narrow.size());
  machine::Gf1MixToStereo(narrow.data(), narrow_right.data(), 0, 0, vector.data(), narrow.size());
  machine::Gf1MixToStereoPlain(narrow.data(), narrow_right.data(), 0, 0, plain.data(),
                               narrow.size());
  ASSERT_EQ(vector, plain) << "32-bit sums";
}

std::vector<int16_t> ResampleAll(const std::vector<int16_t>& in, uint32_t voices,
                                 uint32_t out_rate) {
  machine::Resampler r(machine::kGf1VoiceClock, voices, out_rate);
  std::vector<int16_t> out;
  for (size_t i = 0; i < in.size() / 2; i += 1000) {
    r.Push(&in[2 * i], std::min<size_t>(1000, in.size() / 2 - i), out);
  }
  r.Finish(out);
  return out;
}

TEST(Gf1VectorForms, ResamplerGivesThePlainFrames) {
  if (!machine::Resampler::HasVectorForm()) GTEST_SKIP() << "no vector form on this processor";
  // Random full-scale input, where the widest sums (and saturation) happen, and a quieter one.
  std::mt19937 rng(11);
  std::vector<int16_t> loud(2 * 20000), extreme(2 * 20000), quiet(2 * 20000);
  for (size_t i = 0; i < loud.size(); ++i) {
    loud[i] = static_cast<int16_t>(rng());
    extreme[i] = (rng() & 1) ? INT16_MAX : INT16_MIN;
    quiet[i] = static_cast<int16_t>(static_cast<int32_t>(rng() % 2001) - 1000);
  }
  struct Rate {
    uint32_t voices, out_rate;
  };
  for (const Rate& rate : {Rate{20, 44100}, Rate{14, 22050}, Rate{32, 48000}, Rate{27, 44100}}) {
    for (const auto* input : {&loud, &extreme, &quiet}) {
      machine::Resampler::AllowVectorForm(true);
      const auto vector = ResampleAll(*input, rate.voices, rate.out_rate);
      machine::Resampler::AllowVectorForm(false);
      const auto plain = ResampleAll(*input, rate.voices, rate.out_rate);
      machine::Resampler::AllowVectorForm(true);
      ASSERT_EQ(vector, plain) << rate.voices << " voices to " << rate.out_rate;
    }
  }
}

}  // namespace
