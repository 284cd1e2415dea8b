#pragma once
// A small 5 x 7 font for the scroller: capitals, digits and some punctuation.
#include <cstdint>

namespace parts {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// The columns of a character's glyph, left to right; bit r of a column is row r from the top.
// Small letters show as capitals; characters without a glyph come out blank.
const uint8_t* GlyphColumns(char c);

}  // namespace parts
