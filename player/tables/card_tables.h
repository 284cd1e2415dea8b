#pragma once
// The two tables that turn the music's periods and volumes into GF1 register values.
#include <cstdint>

namespace player::tables {

// Card volume words for volumes 0..63, increasing; index 0 is the level voices are faded to.
constexpr int kVolumeLevels = 64;
inline constexpr uint16_t VolumeTable[kVolumeLevels] = {
    0x4E20, 0x98D0, 0xA1A0, 0xA6A0, 0xABA0, 0xB010, 0xB280, 0xB4A0,  //
    0xB700, 0xB930, 0xBB50, 0xBD90, 0xBFB0, 0xC0D0, 0xC1E0, 0xC300,  //
    0xC3F0, 0xC500, 0xC610, 0xC6F0, 0xC7E0, 0xC8E0, 0xC9E0, 0xCAF0,  //
    0xCBC0, 0xCCE0, 0xCDC0, 0xCEB0, 0xCFA0, 0xD040, 0xD0C0, 0xD150,  //
    0xD1A0, 0xD230, 0xD2C0, 0xD320, 0xD380, 0xD410, 0xD480, 0xD4E0,  //
    0xD550, 0xD5C0, 0xD630, 0xD6A0, 0xD720, 0xD790, 0xD810, 0xD890,  //
    0xD900, 0xD990, 0xD9D0, 0xDA50, 0xDAD0, 0xDB20, 0xDBB0, 0xDBF0,  //
    0xDC80, 0xDCD0, 0xDD60, 0xDDB0, 0xDE40, 0xDE90, 0xDF30, 0xDF80,
};

// The card volume word of a volume 0..63 scaled by `scale`/64 and rounded half up; the product is
// a 16-bit one.
constexpr uint16_t ScaledVolume(uint16_t volume, uint16_t scale) {
  uint16_t index = uint16_t(uint16_t(volume * scale + 32) >> 6);
  return VolumeTable[index < kVolumeLevels ? index : kVolumeLevels - 1];
}

// Frequency-control values by Amiga period 0..908; 0 below period 108. Built by
// BuildFrequencyTable (every card reset), so it costs no space in the program file.
constexpr int kFirstFrequencyPeriod = 108;
constexpr int kLastFrequencyPeriod = 908;
extern uint16_t FrequencyTable[kLastFrequencyPeriod + 1];
void BuildFrequencyTable();

// The frequency-control value of a period. Periods stay within 0..907 by the effects' limits; a
// higher one would read as the last entry rather than outside the table.
inline uint16_t FrequencyOf(uint16_t period) {
  return FrequencyTable[period <= kLastFrequencyPeriod ? period : kLastFrequencyPeriod];
}

}  // namespace player::tables
