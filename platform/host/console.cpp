#include "platform/console.h"

#include "machine/bios_data.h"
#include "machine/machine.h"

namespace platform {
namespace {

constexpr uint32_t kTextMemory = 0xB8000;
uint8_t text_attribute = 7;  // light grey on black
uint8_t window_left = 0, window_top = 0, window_right = 79, window_bottom = 24;
uint16_t start_mode = 3;

uint8_t Columns() {
  uint8_t columns = machine::MemByte(machine::kBdaColumns);
  return columns ? columns : 80;
}
uint8_t CursorColumn() { return machine::MemByte(machine::kBdaCursorPosition); }
uint8_t CursorRow() { return machine::MemByte(machine::kBdaCursorPosition + 1); }
void SetCursor(uint8_t column, uint8_t row) {
  machine::SetMemByte(machine::kBdaCursorPosition, column);
  machine::SetMemByte(machine::kBdaCursorPosition + 1, row);
}
uint32_t Cell(uint8_t column, uint8_t row) { return kTextMemory + (uint32_t(row) * Columns() + column) * 2; }

void ClearRow(uint8_t row) {
  for (uint8_t c = window_left; c <= window_right; ++c) {
    machine::SetMemByte(Cell(c, row), ' ');
    machine::SetMemByte(Cell(c, row) + 1, text_attribute);
  }
}

void ScrollUp() {
  for (uint8_t r = window_top; r < window_bottom; ++r)
    for (uint8_t c = window_left; c <= window_right; ++c)
      machine::SetMemWord(Cell(c, r), machine::MemWord(Cell(c, uint8_t(r + 1))));
  ClearRow(window_bottom);
}

void LineFeed() {
  uint8_t row = CursorRow();
  if (row >= window_bottom) {
    ScrollUp();
  } else {
    ++row;
  }
  SetCursor(window_left, row);
}

void PutChar(char c) {
  switch (c) {
    case '\r': SetCursor(window_left, CursorRow()); return;
    case '\n': SetCursor(CursorColumn(), CursorRow()); LineFeed(); return;
    case 7: return;  // bell
    case 8:
      if (CursorColumn() > window_left) SetCursor(uint8_t(CursorColumn() - 1), CursorRow());
      return;
  }
  uint8_t column = CursorColumn(), row = CursorRow();
  machine::SetMemByte(Cell(column, row), uint8_t(c));
  machine::SetMemByte(Cell(column, row) + 1, text_attribute);
  if (column >= window_right) {
    LineFeed();
  } else {
    SetCursor(uint8_t(column + 1), row);
  }
}

}  // namespace

void ConsoleStart() {
  machine::Poll();
  start_mode = machine::MemByte(machine::kBdaVideoMode);
  text_attribute = 7;
  window_left = 0;
  window_top = 0;
  window_right = uint8_t(Columns() - 1);
  window_bottom = machine::MemByte(machine::kBdaRows);
  if (window_bottom == 0) window_bottom = 24;
}

void ConsoleWrite(const Str& text) {
  machine::Poll();
  for (int i = 0; i < text.Length(); ++i) PutChar(text[i]);
}

void ConsoleWriteLine() {
  machine::Poll();
  PutChar('\r');
  PutChar('\n');
}

void GotoXY(uint8_t column, uint8_t row) {
  machine::Poll();
  int c = window_left + column - 1, r = window_top + row - 1;
  if (column < 1 || row < 1 || c > window_right || r > window_bottom) return;
  SetCursor(uint8_t(c), uint8_t(r));
}

void TextColor(uint8_t colour) {
  text_attribute = uint8_t((text_attribute & 0x70) | (colour & 0x8F));
}
void TextBackground(uint8_t colour) {
  text_attribute = uint8_t((text_attribute & 0x8F) | ((colour & 7) << 4));
}

void ClearScreen() {
  machine::Poll();
  for (uint8_t r = window_top; r <= window_bottom; ++r) ClearRow(r);
  SetCursor(window_left, window_top);
}

uint8_t WindowRight() { return window_right; }
uint8_t WindowBottom() { return window_bottom; }
uint16_t ConsoleStartMode() { return start_mode; }

}  // namespace platform
