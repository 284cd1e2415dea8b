#pragma once
// The GF1's volume curve and pan law, as tables the mixer indexes by 12-bit log volume.
#include <array>
#include <cstdint>

namespace machine {

constexpr int kGf1GainShift = 16;  // gains are Q16: 65536 would be 1.0

// 12-bit log volume (4-bit exponent e, 8-bit mantissa m) to linear gain, piecewise linear within
// each exponent as on the chip: (256 + m) / 2^(24 - e). Volume 0 is silence.
constexpr int32_t Gf1VolumeGain(uint32_t volume) {
  if (volume == 0) return 0;
  const int32_t e = static_cast<int32_t>(volume >> 8) & 15;
  const int32_t m = static_cast<int32_t>(volume & 0xFF);
  // Q16 gain = (256 + m) * 2^(e - 8); below e = 8 the low bits fall away, rounded to nearest.
  if (e >= 8) return (256 + m) << (e - 8);
  const int32_t shift = 8 - e;
  return ((256 + m) + (1 << (shift - 1))) >> shift;
}

constexpr std::array<int32_t, 4096> kGf1GainTable = [] {
  std::array<int32_t, 4096> t{};
  for (uint32_t i = 0; i < 4096; ++i) t[i] = Gf1VolumeGain(i);
  return t;
}();

// Attenuation in volume units for the side `p` steps away from it (left uses pan, right 15 - pan):
// round(-128 * log2((15 - p) / 15)), equal power; 15 steps away is silence.
constexpr std::array<int32_t, 16> kGf1PanAttenuation = {0,   13,  26,  41,  57,  75,  94,  116,
                                                        141, 169, 203, 244, 297, 372, 500, 4095};

// Gain of one side for a voice at `volume` whose pan puts that side `steps` away.
inline int32_t Gf1SideGain(int32_t volume, uint32_t steps) {
  const int32_t v = volume - kGf1PanAttenuation[steps & 15];
  return v > 0 ? kGf1GainTable[static_cast<uint32_t>(v) & 4095] : 0;
}

}  // namespace machine
