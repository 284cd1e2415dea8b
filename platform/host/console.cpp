// The run-time library's console on the virtual PC: text straight into the text screen memory at
// the BIOS cursor, as the run-time library's direct video output does.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "machine/bios_data.h"
#include "machine/machine.h"
#include "machine/text_screen.h"
#include "platform/runtime.h"

namespace platform {
namespace {

constexpr uint8_t kBlink = 0x80;
uint8_t text_attribute = 7;  // light grey on black
uint8_t window_left = 0, window_top = 0, window_right = 79, window_bottom = 24;
uint16_t start_mode = 3;

uint32_t TextMemory() { return (machine::MemByte(machine::kBdaVideoMode) & 0x7F) == 7 ? 0xB0000 : 0xB8000; }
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
uint32_t Cell(uint8_t column, uint8_t row) {
  return TextMemory() + (uint32_t(row) * Columns() + column) * 2;
}

void ClearRow(uint8_t row) {
  for (uint8_t c = window_left; c <= window_right; ++c) {
    machine::SetMemByte(Cell(c, row), ' ');
    machine::SetMemByte(Cell(c, row) + 1, text_attribute);
  }
}

// The window moves up one row; the new bottom row is blank in the current colours.
void ScrollUp() {
  for (uint8_t r = window_top; r < window_bottom; ++r)
    for (uint8_t c = window_left; c <= window_right; ++c)
      machine::SetMemWord(Cell(c, r), machine::MemWord(Cell(c, uint8_t(r + 1))));
  ClearRow(window_bottom);
}

void LineFeed(uint8_t column) {
  uint8_t row = CursorRow();
  if (row >= window_bottom) {
    ScrollUp();
  } else {
    ++row;
  }
  SetCursor(column, row);
}

void PutChar(char c) {
  switch (c) {
    case '\r': SetCursor(window_left, CursorRow()); return;
    case '\n': LineFeed(CursorColumn()); return;
    case 7: return;  // the bell
    case 8:
      if (CursorColumn() > window_left) SetCursor(uint8_t(CursorColumn() - 1), CursorRow());
      return;
  }
  uint8_t column = CursorColumn(), row = CursorRow();
  machine::SetMemByte(Cell(column, row), uint8_t(c));
  machine::SetMemByte(Cell(column, row) + 1, text_attribute);
  if (column >= window_right) {
    LineFeed(window_left);  // wrap at the right edge
  } else {
    SetCursor(uint8_t(column + 1), row);
  }
}

// A run whose output is not a terminal (a script, a test) shows what a person would have seen:
// the final text screen, printed when the first program of the run ends.
void PrintFinalScreen() {
  if (!machine::Booted() || machine::Self().parent >= 0 || isatty(STDOUT_FILENO)) return;
  std::string text = machine::TextScreenAsPlainText();
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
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
  static bool final_screen_registered = false;
  if (!final_screen_registered) {
    final_screen_registered = true;
    AddExitProc(PrintFinalScreen);
  }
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

// A foreground above 15 means its low four bits with blinking.
void TextColor(uint8_t colour) {
  if (colour > 15) colour = uint8_t((colour & 0x0F) | kBlink);
  text_attribute = uint8_t((text_attribute & 0x70) | colour);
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
