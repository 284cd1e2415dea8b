// The run-time library's console: characters straight into text video memory with the current
// attribute, as the library's direct video output does. The cursor lives in the BIOS data area;
// a write reads it there, keeps it while it runs and hands it back to the BIOS at the end.
#include "platform/console.h"

#include "platform/bios.h"
#include "platform/far_memory.h"

namespace platform {
namespace {

constexpr FarPtr kBdaVideoMode = MakeFar(0x40, 0x49);
constexpr FarPtr kBdaColumns = MakeFar(0x40, 0x4A);
constexpr FarPtr kBdaCursorColumn = MakeFar(0x40, 0x50);  // page 0
constexpr FarPtr kBdaCursorRow = MakeFar(0x40, 0x51);
constexpr FarPtr kBdaLastRow = MakeFar(0x40, 0x84);
constexpr uint8_t kMonochromeMode = 7;
constexpr uint8_t kLightGreyOnBlack = 0x07;
constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kBackgroundBits = 0x70;

uint8_t text_attribute = kLightGreyOnBlack;
uint8_t window_left = 0, window_top = 0, window_right = 79, window_bottom = 24;
uint16_t start_mode = 3;
uint8_t cursor_column = 0, cursor_row = 0;  // while a write runs

uint8_t Columns() {
  uint8_t columns = PeekByte(kBdaColumns);
  return columns ? columns : 80;
}

FarPtr Cell(uint8_t column, uint8_t row) {
  uint16_t segment = (PeekByte(kBdaVideoMode) & 0x7F) == kMonochromeMode ? 0xB000 : 0xB800;
  return MakeFar(segment, uint16_t((row * Columns() + column) * 2));
}

void LoadCursor() {
  cursor_column = PeekByte(kBdaCursorColumn);
  cursor_row = PeekByte(kBdaCursorRow);
}

void StoreCursor() {
  BiosSetCursor(cursor_column, cursor_row);
}

void ClearRow(uint8_t row) {
  uint16_t blank = uint16_t(text_attribute << 8 | ' ');
  for (uint8_t c = window_left; c <= window_right; ++c) PokeWord(Cell(c, row), blank);
}

// The window moves up one row; the new bottom row is blank in the current colours.
void ScrollUp() {
  for (uint8_t r = window_top; r < window_bottom; ++r)
    for (uint8_t c = window_left; c <= window_right; ++c)
      PokeWord(Cell(c, r), PeekWord(Cell(c, uint8_t(r + 1))));
  ClearRow(window_bottom);
}

// Down one row, scrolling at the bottom; the column stays (a carriage return is its own step).
void LineFeed() {
  if (cursor_row >= window_bottom) {
    ScrollUp();
  } else {
    ++cursor_row;
  }
}

void PutChar(char c) {
  switch (c) {
    case '\r':
      cursor_column = window_left;
      return;
    case '\n':
      LineFeed();
      return;
    case 7:
      return;  // the bell
    case 8:
      if (cursor_column > window_left) --cursor_column;
      return;
  }
  PokeWord(Cell(cursor_column, cursor_row), uint16_t(text_attribute << 8 | uint8_t(c)));
  if (cursor_column >= window_right) {  // wrap at the right edge
    cursor_column = window_left;
    LineFeed();
  } else {
    ++cursor_column;
  }
}

}  // namespace

void ConsoleStart() {
  start_mode = PeekByte(kBdaVideoMode);
  text_attribute = kLightGreyOnBlack;
  window_left = 0;
  window_top = 0;
  window_right = uint8_t(Columns() - 1);
  window_bottom = PeekByte(kBdaLastRow);
  if (window_bottom == 0) window_bottom = 24;
}

void ConsoleWrite(const Str& text) {
  LoadCursor();
  for (int i = 0; i < text.Length(); ++i) PutChar(text[i]);
  StoreCursor();
}

void ConsoleWriteLine() {
  LoadCursor();
  PutChar('\r');
  PutChar('\n');
  StoreCursor();
}

void GotoXY(uint8_t column, uint8_t row) {
  int c = window_left + column - 1, r = window_top + row - 1;
  if (column < 1 || row < 1 || c > window_right || r > window_bottom) return;
  cursor_column = uint8_t(c);
  cursor_row = uint8_t(r);
  StoreCursor();
}

// A foreground above 15 means its low four bits, blinking.
void TextColor(uint8_t colour) {
  if (colour > 15) colour = uint8_t((colour & 0x0F) | kBlink);
  text_attribute = uint8_t((text_attribute & kBackgroundBits) | colour);
}

void TextBackground(uint8_t colour) {
  text_attribute = uint8_t((text_attribute & ~kBackgroundBits) | ((colour & 7) << 4));
}

void ClearScreen() {
  for (uint8_t r = window_top; r <= window_bottom; ++r) ClearRow(r);
  cursor_column = window_left;
  cursor_row = window_top;
  StoreCursor();
}

uint8_t WindowRight() {
  return window_right;
}
uint8_t WindowBottom() {
  return window_bottom;
}
uint16_t ConsoleStartMode() {
  return start_mode;
}

}  // namespace platform
