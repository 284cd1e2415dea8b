#pragma once
// The text screen as plain text: what a person would read on it.
#include <cstdint>
#include <string>

namespace machine {

// The characters of the current text screen in UTF-8 (code page 437 glyphs), one line per row,
// each ended by '\n'; trailing blanks and empty trailing rows are dropped. Empty in a graphics
// mode.
std::string TextScreenAsPlainText();

// The text screen as the BIOS data area describes it (mode, columns, rows): where its cells are
// and how many (the console's shape). The pictures of the screen show what the VGA shows instead:
// its text modes' 80 x 25 cells (vga.h).
struct TextGeometry {
  uint32_t memory = 0;
  int columns = 0;
  int rows = 0;
};
// False in a graphics mode.
bool BiosTextGeometry(TextGeometry& geometry);

// The UTF-8 form of one code page 437 character as the screen shows it (0 shows as a blank).
std::string Cp437ToUtf8(uint8_t character);

}  // namespace machine
