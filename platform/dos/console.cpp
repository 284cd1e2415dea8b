// The run-time library's console: characters straight into text video memory with the current
// attribute, the cursor kept by the BIOS (its position in the BIOS data area, moved with 10h AH=02h).
#include "platform/console.h"

#include "platform/dos/dos_internal.h"
#include "platform/far_memory.h"

namespace platform {
namespace {

constexpr FarPtr kBdaVideoMode = MakeFar(0x40, 0x49);
constexpr FarPtr kBdaColumns = MakeFar(0x40, 0x4A);
constexpr FarPtr kBdaCursor = MakeFar(0x40, 0x50);  // page 0: column, then row
constexpr FarPtr kBdaRows = MakeFar(0x40, 0x84);    // rows - 1

uint8_t text_attribute = 7;  // light grey on black
uint8_t window_left = 0, window_top = 0, window_right = 79, window_bottom = 24;
uint16_t start_mode = 3;
uint8_t cursor_column = 0, cursor_row = 0;  // while a write runs

uint8_t Columns() {
  uint8_t columns = PeekByte(kBdaColumns);
  return columns ? columns : 80;
}

FarPtr Cell(uint8_t column, uint8_t row) {
  uint16_t segment = PeekByte(kBdaVideoMode) == 7 ? 0xB000 : 0xB800;
  return MakeFar(segment, uint16_t((row * Columns() + column) * 2));
}

void LoadCursor() {
  cursor_column = PeekByte(kBdaCursor);
  cursor_row = PeekByte(MakeFar(0x40, 0x51));
}

void StoreCursor() {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x0200;
  r.ebx = 0;
  r.edx = uint32_t(cursor_row) << 8 | cursor_column;
  dos::Call(0x10, r);
}

void ClearRow(uint8_t row) {
  uint16_t blank = uint16_t(text_attribute << 8 | ' ');
  for (uint8_t c = window_left; c <= window_right; ++c) PokeWord(Cell(c, row), blank);
}

void ScrollUp() {
  for (uint8_t r = window_top; r < window_bottom; ++r)
    for (uint8_t c = window_left; c <= window_right; ++c)
      PokeWord(Cell(c, r), PeekWord(Cell(c, uint8_t(r + 1))));
  ClearRow(window_bottom);
}

void LineFeed() {
  if (cursor_row >= window_bottom) {
    ScrollUp();
  } else {
    ++cursor_row;
  }
  cursor_column = window_left;
}

void PutChar(char c) {
  switch (c) {
    case '\r': cursor_column = window_left; return;
    case '\n': LineFeed(); return;
    case 7: return;  // bell
    case 8:
      if (cursor_column > window_left) --cursor_column;
      return;
  }
  PokeWord(Cell(cursor_column, cursor_row), uint16_t(text_attribute << 8 | uint8_t(c)));
  if (cursor_column >= window_right) {
    LineFeed();
  } else {
    ++cursor_column;
  }
}

}  // namespace

void ConsoleStart() {
  start_mode = PeekByte(kBdaVideoMode);
  text_attribute = 7;
  window_left = 0;
  window_top = 0;
  window_right = uint8_t(Columns() - 1);
  window_bottom = PeekByte(kBdaRows);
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

void TextColor(uint8_t colour) { text_attribute = uint8_t((text_attribute & 0x70) | (colour & 0x8F)); }
void TextBackground(uint8_t colour) {
  text_attribute = uint8_t((text_attribute & 0x8F) | ((colour & 7) << 4));
}

void ClearScreen() {
  for (uint8_t r = window_top; r <= window_bottom; ++r) ClearRow(r);
  cursor_column = window_left;
  cursor_row = window_top;
  StoreCursor();
}

uint8_t WindowRight() { return window_right; }
uint8_t WindowBottom() { return window_bottom; }
uint16_t ConsoleStartMode() { return start_mode; }

}  // namespace platform
