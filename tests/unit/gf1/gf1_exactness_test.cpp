// The two points where the card and an emulator's approximation of it part audibly on
// many-voice music (measured against DOSBox's GUS on third-party modules, tests/dosbox/gus-compare):
// every voice's position moves by exactly its frequency control, whatever the number of active
// voices (an emulator that mixes at another rate rounds each voice's step its own way, which
// detunes voices against each other and changes how they beat), and the volume is linear in the
// mantissa within each exponent (an exponential curve lies up to 0.5 dB lower between).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/unit/gf1/gf1_driver.h"

namespace gf1_test {
namespace {

TEST(Gf1Exactness, EveryVoiceMovesExactlyHalfItsFrequencyControlEachFrame) {
  // Odd and low values too: bit 0 is not used, the rest are 1/512 sample steps.
  const uint16_t fcs[] = {0x0053, 0x00BB, 0x0115, 0x01D1, 0x02E3, 0x0401, 0x0BB9};
  constexpr uint32_t kStart = 0x10000;
  constexpr uint32_t kEnd = kStart + 0x8000;  // far beyond where any of them gets
  constexpr uint32_t kFrames = 10007;
  for (uint8_t voices : {14, 20, 32}) {
    Card card;
    card.Reset(voices);
    for (uint8_t v = 0; v < std::size(fcs); ++v) {
      card.Program(v, kStart, kStart, kEnd, fcs[v], kVolumeLoudest, 7, 0x08);
    }
    card.Render(kFrames);
    for (uint8_t v = 0; v < std::size(fcs); ++v) {
      const uint32_t expected = (kStart << 9) + kFrames * (fcs[v] >> 1);
      EXPECT_EQ(card.Position(v), expected) << "FC " << fcs[v] << ", " << int{voices} << " voices";
    }
  }
}

TEST(Gf1Exactness, VolumeIsLinearInTheMantissaWithinEachExponent) {
  // A constant full-scale sample at volume e:m (pan hard left) gives 127 * 256 * (256 + m) /
  // 2^(24 - e) on the left.
  for (int e : {8, 11, 13, 15}) {
    for (int m : {0, 64, 128, 192, 255}) {
      Card card;
      card.Reset();
      card.Upload(0x4000, std::vector<int8_t>(33, 127));
      const uint16_t volume = static_cast<uint16_t>((e << 8 | m) << 4);
      card.Program(0, 0x4000, 0x4000, 0x4000 + 32, 0x400, volume, 0, 0x08);
      const auto left = Channel(card.Render(64), 0);
      const double expected = 127.0 * 256 * (256 + m) / std::ldexp(1.0, 24 - e);
      for (int16_t l : left)
        ASSERT_NEAR(l, expected, 1.0) << "exponent " << e << ", mantissa " << m;
    }
  }
}

}  // namespace
}  // namespace gf1_test
