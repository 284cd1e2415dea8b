#pragma once
// The virtual screen drawn in the terminal while a run goes on: text mode as text in the colours
// the DAC shows (so fades are seen), mode 13h as colour half-blocks. A thread of the first program
// draws the frame whose sound is heard now (screen_frames.h) when it differs from the last one drawn,
// at most 30 times a second; it only reads the shared memory, so it shows the screen of whichever
// program of the run is drawing. At the end the terminal gets its own screen
// back and the final text screen is printed below the command line, in its colours.
//
// VPC_SCREEN=off keeps the terminal untouched; VPC_SCREEN_PNG=FILE writes a PNG of the final
// screen at the end of the run (in any run, terminal or not).
#include <string>
#include <vector>

#include "machine/vga.h"

namespace machine {

// Only the first program of a run calls these. Start does nothing unless `fd` is a terminal.
void StartTerminalScreen(int fd = 1);
void StopTerminalScreen();

// The pieces, for tests.
struct TermCell {
  std::string glyph;  // UTF-8
  Rgb fg, bg;
  friend bool operator==(const TermCell&, const TermCell&) = default;
};
struct TermFrame {
  int columns = 0;
  int rows = 0;
  std::vector<TermCell> cells;
  const TermCell& At(int column, int row) const { return cells[size_t(row) * columns + column]; }
};

// The current screen for a terminal of the given size: text modes cut to it, mode 13h scaled into
// it (each cell an upper-half block: upper pixel as foreground, lower as background).
TermFrame BuildTermFrame(int max_columns, int max_rows);
// The same for a frame kept for the screen.
struct ScreenFrame;
TermFrame BuildTermFrame(const ScreenFrame& frame, int max_columns, int max_rows);
// Escape sequences that turn a terminal showing `before` into one showing `after` (the whole
// screen when the sizes differ).
std::string DrawTermFrame(const TermFrame& before, const TermFrame& after);
// The text screen up to its last row with something on it, in 24-bit colour, each row ended by a
// colour reset and a line end. Empty in a graphics mode.
std::string ColouredTextScreen();

}  // namespace machine
