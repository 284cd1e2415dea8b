// The text mode font is the VGA's own 8x16 font in code page 437 order: a few characters checked
// row by row against the IBM VGA bitmaps, so a font in another order or another file fails.
#include "machine/text_font.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Glyph {
  uint8_t character;
  const char* name;
  const char* rows;  // 16 bytes in hex, top row first; bit 7 is the leftmost pixel
};

const Glyph kVgaGlyphs[] = {
    {0x00, "empty", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {0x01, "smiling face", "00 00 7E 81 A5 81 81 BD 99 81 81 7E 00 00 00 00"},
    {0x03, "heart", "00 00 00 00 6C FE FE FE FE 7C 38 10 00 00 00 00"},
    {0x20, "space", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {0x41, "A", "00 00 10 38 6C C6 C6 FE C6 C6 C6 C6 00 00 00 00"},
    {0x61, "a", "00 00 00 00 00 78 0C 7C CC CC CC 76 00 00 00 00"},
    {0xB0, "light shade", "11 44 11 44 11 44 11 44 11 44 11 44 11 44 11 44"},
    {0xC4, "single horizontal line", "00 00 00 00 00 00 00 FF 00 00 00 00 00 00 00 00"},
    {0xC9, "double top left corner", "00 00 00 00 00 3F 30 37 36 36 36 36 36 36 36 36"},
    {0xDB, "full block", "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
};

TEST(TextFontTest, CharactersAreTheVgaGlyphsInCodePage437Order) {
  for (const Glyph& glyph : kVgaGlyphs) {
    const char* text = glyph.rows;
    for (int row = 0; row < machine::kGlyphHeight; ++row) {
      char* end;
      unsigned long expected = std::strtoul(text, &end, 16);
      ASSERT_NE(end, text) << glyph.name << ": fewer than 16 rows";
      text = end;
      EXPECT_EQ(machine::GlyphRow(glyph.character, row), expected)
          << glyph.name << " (" << int(glyph.character) << "), row " << row;
    }
  }
}

}  // namespace
