#include "machine/front/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "machine/bios_data.h"
#include "machine/clock.h"
#include "machine/front/front_settings.h"
#include "machine/front/terminal_keys.h"
#include "machine/machine.h"
#include "machine/screen_frames.h"
#include "machine/screen_image.h"
#include "machine/signal_steps.h"
#include "machine/text_screen.h"

namespace machine {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(33);
constexpr const char* kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr const char* kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr const char* kUpperHalfBlock = "\xe2\x96\x80";

int terminal_fd = -1;
std::thread drawer;
std::atomic<bool> stop_drawing{false};

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// Written by hand: a picture in half-blocks is some thousands of these codes, ten times a second,
// and formatting them with snprintf cost more than building the picture.
void AppendNumber(std::string& out, unsigned value) {
  char digits[10];
  char* first = digits + sizeof digits;
  do {
    *--first = char('0' + value % 10);
    value /= 10;
  } while (value);
  out.append(first, digits + sizeof digits);
}

void AppendColour(std::string& out, bool foreground, Rgb c) {
  out += foreground ? "\x1b[38;2;" : "\x1b[48;2;";
  AppendNumber(out, c.r);
  out += ';';
  AppendNumber(out, c.g);
  out += ';';
  AppendNumber(out, c.b);
  out += 'm';
}

// `memory` holds the mode's video memory from VideoMemoryStart on.
TermFrame TextFrame(const VgaState& vga, const uint8_t* memory, int max_columns, int max_rows) {
  TermFrame frame;
  frame.columns = std::min(kTextColumns, max_columns);
  frame.rows = std::min(kTextRows, max_rows);
  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      const uint8_t* cell = memory + (row * kTextColumns + column) * 2;
      uint8_t character = cell[0], attribute = cell[1];
      frame.cells.push_back(TermCell{Cp437ToUtf8(character), TextForeground(vga, attribute),
                                     TextBackground(vga, attribute)});
    }
  }
  return frame;
}

// Mode 13h in a 4:3 picture: each cell is two samples high, each sample the average of the
// pixels it covers.
TermFrame GraphicsFrame(const VgaState& vga, const uint8_t* pixels, int max_columns, int max_rows) {
  TermFrame frame;
  int columns = std::min(320, max_columns);
  int rows = std::min(100, std::min(max_rows, columns * 3 / 8));
  columns = std::min(columns, rows * 8 / 3);
  if (columns <= 0 || rows <= 0) return frame;
  frame.columns = columns;
  frame.rows = rows;
  Rgb colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = DacColour(vga, uint8_t(i));
  // The pixels each cell column and each sample row cover, worked out once a picture.
  std::vector<int> x_from(size_t(columns) + 1), y_from(2 * size_t(rows) + 1);
  for (int x = 0; x <= columns; ++x) x_from[size_t(x)] = x * 320 / columns;
  for (int y = 0; y <= 2 * rows; ++y) y_from[size_t(y)] = y * 200 / (2 * rows);
  auto sample = [&](int x, int y) {
    const int x0 = x_from[size_t(x)], x1 = std::max(x0 + 1, x_from[size_t(x) + 1]);
    const int y0 = y_from[size_t(y)], y1 = std::max(y0 + 1, y_from[size_t(y) + 1]);
    unsigned r = 0, g = 0, b = 0, n = 0;
    for (int py = y0; py < y1; ++py)
      for (int px = x0; px < x1; ++px, ++n) {
        Rgb c = colours[pixels[py * 320 + px]];
        r += c.r;
        g += c.g;
        b += c.b;
      }
    return Rgb{uint8_t(r / n), uint8_t(g / n), uint8_t(b / n)};
  };
  frame.cells.reserve(size_t(rows) * size_t(columns));
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      frame.cells.push_back(
          TermCell{kUpperHalfBlock, sample(column, 2 * row), sample(column, 2 * row + 1)});
  return frame;
}

void TerminalSize(int fd, int& columns, int& rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  } else {
    columns = kTextColumns;
    rows = kTextRows;
  }
}

// Draws the frame whose sound is heard now (screen_frames.h) when it differs from the one drawn, at
// most once a redraw interval; sleeps until the next frame that differs is due. A terminal slower
// than the pictures (a multiplexer on a busy host: a picture in half-blocks is tens of kilobytes)
// makes the writes wait, each wait a wake-up: after a picture that took the terminal W to take, the
// next waits at least 3 W, so that it is never kept busy more than a quarter of the time.
void DrawLoop() {
  TermFrame shown;
  auto frame = std::make_unique<ScreenFrame>();
  while (!stop_drawing.load()) {
    const int64_t now = MonotonicNs();
    int64_t next_look = now + std::chrono::nanoseconds(kRedrawInterval).count();
    int64_t rest = 0;
    if (Shown()) {  // a run started later draws from its start on
      next_look = FrameToDraw(now, *frame);
      int columns, rows;
      TerminalSize(terminal_fd, columns, rows);
      TermFrame next = BuildTermFrame(*frame, columns, rows);
      const int64_t write_start = MonotonicNs();
      WriteAll(terminal_fd, DrawTermFrame(shown, next));
      rest = 3 * (MonotonicNs() - write_start);
      shown = std::move(next);
    }
    const int64_t look_in = std::max(next_look - MonotonicNs(), rest);
    std::this_thread::sleep_for(
        std::max<std::chrono::nanoseconds>(kRedrawInterval, std::chrono::nanoseconds(look_in)));
  }
}

// A crash must not leave the terminal on our screen: a fatal signal's step. (Interrupt signals end
// the run the orderly way, through the exit procedures and StopTerminalScreen.)
void LeaveScreenOnFatalSignal() {
  const int fd = terminal_fd;
  if (fd < 0) return;
  ssize_t ignored = write(fd, kLeaveScreen, strlen(kLeaveScreen));
  (void)ignored;
}

}  // namespace

TermFrame BuildTermFrame(const VgaState& vga, const uint8_t* video_memory, int max_columns,
                         int max_rows) {
  return vga.mode == 0x13 ? GraphicsFrame(vga, video_memory, max_columns, max_rows)
                          : TextFrame(vga, video_memory, max_columns, max_rows);
}

TermFrame BuildTermFrame(const ScreenFrame& frame, int max_columns, int max_rows) {
  return BuildTermFrame(frame.vga, frame.video_memory, max_columns, max_rows);
}

TermFrame BuildTermFrame(int max_columns, int max_rows) {
  const VgaState& vga = Vga();
  return BuildTermFrame(vga, Memory() + VideoMemoryStart(vga.mode), max_columns, max_rows);
}

std::string DrawTermFrame(const TermFrame& before, const TermFrame& after) {
  std::string out;
  out.reserve(after.cells.size() * 16);
  bool whole = before.columns != after.columns || before.rows != after.rows;
  if (whole) out += "\x1b[0m\x1b[2J";
  bool have_colours = false;
  Rgb fg{}, bg{};
  int cursor_column = -1, cursor_row = -1;
  for (int row = 0; row < after.rows; ++row) {
    for (int column = 0; column < after.columns; ++column) {
      const TermCell& cell = after.At(column, row);
      if (!whole && before.At(column, row) == cell) continue;
      if (cursor_row != row || cursor_column != column) {
        out += "\x1b[";
        AppendNumber(out, unsigned(row + 1));
        out += ';';
        AppendNumber(out, unsigned(column + 1));
        out += 'H';
      }
      if (!have_colours || cell.fg != fg) AppendColour(out, true, cell.fg);
      if (!have_colours || cell.bg != bg) AppendColour(out, false, cell.bg);
      have_colours = true;
      fg = cell.fg;
      bg = cell.bg;
      out += cell.glyph;
      cursor_row = row;
      cursor_column = column + 1;
    }
  }
  return out;
}

std::string ColouredTextScreen() {
  const VgaState& vga = Vga();
  if (vga.mode == 0x13) return "";
  TermFrame frame = TextFrame(vga, Memory() + VideoMemoryStart(vga.mode), kTextColumns, kTextRows);
  const Rgb black{0, 0, 0};
  auto blank = [&](const TermCell& c) { return c.glyph == " " && c.bg == black; };
  int last_row = -1;
  for (int row = 0; row < frame.rows; ++row)
    for (int column = 0; column < frame.columns; ++column)
      if (!blank(frame.At(column, row))) last_row = row;
  std::string out;
  for (int row = 0; row <= last_row; ++row) {
    int end = frame.columns;
    while (end > 0 && blank(frame.At(end - 1, row))) --end;
    std::string drawn;
    bool have = false;
    Rgb fg{}, bg{};
    for (int column = 0; column < end; ++column) {
      const TermCell& cell = frame.At(column, row);
      if (!have || cell.fg != fg) AppendColour(drawn, true, cell.fg);
      if (!have || cell.bg != bg) AppendColour(drawn, false, cell.bg);
      have = true;
      fg = cell.fg;
      bg = cell.bg;
      drawn += cell.glyph;
    }
    out += drawn + "\x1b[0m\n";
  }
  return out;
}

void StartTerminalScreen(int fd) {
  if (drawer.joinable() || !isatty(fd) || ScreenSettingFromEnvironment() == ScreenSetting::kOff)
    return;
  Vga();  // the drawing thread must find the VGA's state without creating anything
  terminal_fd = fd;
  WriteAll(fd, kEnterScreen);
  AddFatalSignalStep(LeaveScreenOnFatalSignal);
  stop_drawing.store(false);
  drawer = std::thread(DrawLoop);
}

void StopTerminalScreen() {
  WriteFinalPicture();
  if (!drawer.joinable()) return;
  stop_drawing.store(true);
  drawer.join();
  RemoveFatalSignalStep(LeaveScreenOnFatalSignal);
  WriteAll(terminal_fd, kLeaveScreen);
  WriteAll(terminal_fd, ColouredTextScreen());
  terminal_fd = -1;
}

}  // namespace machine
