#pragma once
// The VGA DAC: reading and writing palettes, and fades to and from black or white that step a
// palette copy once per vertical retrace.
#include <cstdint>

namespace screen {

// 256 entries of red, green, blue DAC levels; entry i at bytes 3i..3i+2. Arithmetic on it wraps
// at 8 bits: a byte of 128..255 stands for a level below zero.
using Palette = uint8_t[768];

// Writes entries first..last (first <= last), each byte clamped: 128..255 as 0, 63..127 as 63.
void SetPalette(const Palette& palette, uint8_t first, uint8_t last);
void GetPalette(Palette& palette, uint8_t first, uint8_t last);
// Writes `level` unclamped to all 768 DAC components, interrupts off meanwhile.
void FillPalette(uint8_t level);
void AddPaletteOffset(Palette& palette, uint8_t first, uint8_t last, uint8_t dr, uint8_t dg,
                      uint8_t db);
// One retrace, then `steps` times: delay + 1 retraces, add the offsets, write entries first..last.
void FadeSteps(Palette& palette, uint8_t first, uint8_t last, uint8_t delay, uint8_t steps,
               uint8_t dr, uint8_t dg, uint8_t db);

// Fades the DAC as it is to black (mode 0) or white (mode 1). Speeds up to 5 move one level per
// step and wait 6 - speed retraces a step; faster ones wait one retrace and move speed - 4 levels.
void FadeOut(int8_t speed, uint8_t mode);
// Fades from black (mode 0) or white (mode 1) to `palette`, which is stepped in place. The DAC is
// not written before the first step.
void FadeIn(Palette& palette, int8_t speed, uint8_t mode);

}  // namespace screen
