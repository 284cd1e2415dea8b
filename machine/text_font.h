#pragma once
// The text mode font of the virtual screen's pictures: the VGA's 8 x 16 pixel cells for the 256
// characters of code page 437.
#include <cstdint>

namespace machine {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

// Row 0..15 of a character's cell; bit 7 is the leftmost pixel.
uint8_t GlyphRow(uint8_t character, int row);

}  // namespace machine
