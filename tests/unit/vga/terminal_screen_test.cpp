// The virtual screen in a terminal: cells and colours, redraws of what changed, the end of a run.
#include "machine/front/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "../host_test_support.h"
#include "../screen/fatal_screen.h"
#include "platform/bios.h"
#include "screen/fatal_error.h"
#include "tools/png_reader/png_reader.h"

namespace {

using machine::Rgb;
using test_support::PutCell;

class TerminalScreenTest : public test_support::MachineTest {};

TEST_F(TerminalScreenTest, TextCellsCarryTheirCharacterAndDacColours) {
  PutCell(0, 0, 'A', 0x1E);
  PutCell(2, 3, 0xC9, 0x4F);
  auto frame = machine::BuildTermFrame(200, 60);
  ASSERT_EQ(frame.columns, 80);
  ASSERT_EQ(frame.rows, 25);
  EXPECT_EQ(frame.At(0, 0), (machine::TermCell{"A", Rgb{255, 255, 85}, Rgb{0, 0, 170}}));
  EXPECT_EQ(frame.At(3, 2),
            (machine::TermCell{"\xe2\x95\x94", Rgb{255, 255, 255}, Rgb{170, 0, 0}}));
  EXPECT_EQ(frame.At(79, 24), (machine::TermCell{" ", Rgb{170, 170, 170}, Rgb{0, 0, 0}}));
  machine::Vga().dac[1][2] = 21;  // a fade step on the blue entry shows at once
  EXPECT_EQ(machine::BuildTermFrame(200, 60).At(0, 0).bg, (Rgb{0, 0, 85}));
}

TEST_F(TerminalScreenTest, TextIsCutToASmallTerminal) {
  auto frame = machine::BuildTermFrame(40, 10);
  EXPECT_EQ(frame.columns, 40);
  EXPECT_EQ(frame.rows, 10);
  EXPECT_EQ(frame.cells.size(), 400u);
}

TEST_F(TerminalScreenTest, Mode13IsDrawnAsHalfBlocksOfTwoPixelRows) {
  platform::BiosSetVideoMode(0x13);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      machine::Memory()[0xA0000 + y * 320 + x] = uint8_t(y % 2 ? 40 : 1);
  auto frame = machine::BuildTermFrame(320, 100);
  ASSERT_EQ(frame.columns, 266) << "a 4:3 picture: 100 rows of two samples";
  ASSERT_EQ(frame.rows, 100);
  for (int column : {0, 100, 265}) {
    auto cell = frame.At(column, 10);
    EXPECT_EQ(cell.glyph, "\xe2\x96\x80");
    EXPECT_EQ(cell.fg, (Rgb{0, 0, 170})) << "pixel row 20 above";
    EXPECT_EQ(cell.bg, (Rgb{255, 0, 0})) << "pixel row 21 below";
  }
}

TEST_F(TerminalScreenTest, Mode13ScalesIntoAnOrdinaryTerminalByAveraging) {
  platform::BiosSetVideoMode(0x13);
  for (int i = 0; i < 64000; ++i)
    machine::Memory()[0xA0000 + i] = uint8_t(i % 2 ? 2 : 40);  // red, green
  auto frame = machine::BuildTermFrame(80, 24);
  ASSERT_EQ(frame.rows, 24);
  ASSERT_EQ(frame.columns, 64);
  // Five pixels a sample: three red (255) and two green (170).
  EXPECT_EQ(frame.At(0, 0).fg, (Rgb{153, 68, 0}));
  EXPECT_EQ(frame.At(62, 23).bg, (Rgb{153, 68, 0}));
  EXPECT_EQ(frame.At(63, 23).bg, (Rgb{102, 102, 0})) << "pixels 315..319: two red, three green";
}

TEST_F(TerminalScreenTest, RedrawsOnlyWhatChanged) {
  auto first = machine::BuildTermFrame(80, 25);
  std::string whole = machine::DrawTermFrame(machine::TermFrame{}, first);
  EXPECT_EQ(whole.rfind("\x1b[0m\x1b[2J", 0), 0u) << "a new size clears the terminal";
  EXPECT_EQ(machine::DrawTermFrame(first, first), "");
  PutCell(2, 4, 'x', 0x0B);
  auto second = machine::BuildTermFrame(80, 25);
  EXPECT_EQ(machine::DrawTermFrame(first, second),
            "\x1b[3;5H\x1b[38;2;85;255;255m\x1b[48;2;0;0;0mx");
  PutCell(2, 5, 'y', 0x0B);
  PutCell(2, 6, 'z', 0x0B);
  PutCell(3, 0, 'w', 0x0C);
  EXPECT_EQ(machine::DrawTermFrame(second, machine::BuildTermFrame(80, 25)),
            "\x1b[3;6H\x1b[38;2;85;255;255m\x1b[48;2;0;0;0myz\x1b[4;1H\x1b[38;2;255;85;85mw")
      << "neither colours nor the cursor are set again when they stay";
}

TEST_F(TerminalScreenTest, FinalScreenOfAFatalErrorInItsShownColours) {
  platform::ConsoleStart();
  ASSERT_EQ(test_support::RunToEnd([] { screen::FatalError("Cannot find file(rua-tem.mod)."); }),
            0);
  std::string title = test_support::ReadFatalLine().title;
  // One level short of the standard levels: cyan 41 is 165, light cyan 20/62 is 80/250.
  EXPECT_EQ(machine::ColouredTextScreen(),
            "\x1b[38;2;0;165;165m\x1b[48;2;0;0;0m" + title +
                " : \x1b[38;2;80;250;250mCannot find file(rua-tem.mod).\x1b[0m\n");
}

TEST_F(TerminalScreenTest, NothingIsPrintedForAGraphicsScreen) {
  platform::BiosSetVideoMode(0x13);
  EXPECT_EQ(machine::ColouredTextScreen(), "");
}

TEST_F(TerminalScreenTest, NotATerminalLeavesTheOutputAlone) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  machine::StartTerminalScreen(fds[1]);
  machine::StopTerminalScreen();
  close(fds[1]);
  char buffer[16];
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 0);
  close(fds[0]);
}

// What a pseudo-terminal's other end received, read on a thread of its own; a test waits for what
// it expects to arrive (a busy host may take its time drawing) rather than for a fixed time.
class TerminalOutput {
 public:
  explicit TerminalOutput(int master) : master_(master), reader_([this] { Read(); }) {}
  ~TerminalOutput() {
    reading_ = false;
    reader_.join();
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // Whether `arrived` came true of the text within a generous deadline.
  bool WaitFor(const std::function<bool(const std::string&)>& arrived) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!arrived(Text())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  void Read() {
    char buffer[4096];
    while (reading_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        std::lock_guard<std::mutex> lock(mutex_);
        if (n > 0) text_.append(buffer, size_t(n));
      }
    }
  }
  int master_;
  std::mutex mutex_;
  std::string text_;
  std::atomic<bool> reading_{true};
  std::thread reader_;
};

// A whole run's life in a pseudo-terminal: our own screen, redraws, then the terminal's screen back
// with the final text below.
TEST_F(TerminalScreenTest, LiveRunInATerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  winsize size{30, 100, 0, 0};
  ioctl(slave, TIOCSWINSZ, &size);
  const std::string redraw_text = "\x1b[2;1H\x1b[38;2;255;85;85m\x1b[48;2;0;0;0m!";
  const std::string leave_text = "\x1b[?1049l";
  // The pty turns "\n" into "\r\n".
  const std::string final_text =
      "\x1b[38;2;170;170;170m\x1b[48;2;0;0;0mHi\x1b[0m\r\n\x1b[38;2;255;85;85m\x1b[48;2;0;0;"
      "0m!\x1b[0m\r\n";
  std::string png = testing::TempDir() + "final-" + std::to_string(getpid()) + ".png";
  setenv("VPC_SCREEN_PNG", png.c_str(), 1);
  std::string output;
  {
    TerminalOutput terminal(master);
    auto holds = [](const std::string& text) {
      return [text](const std::string& out) { return out.find(text) != std::string::npos; };
    };
    PutCell(0, 0, 'H', 0x07);
    PutCell(0, 1, 'i', 0x07);
    machine::StartTerminalScreen(slave);
    EXPECT_TRUE(terminal.WaitFor(holds("Hi"))) << "the first screen was not drawn";
    PutCell(1, 0, '!', 0x0C);
    EXPECT_TRUE(terminal.WaitFor(holds(redraw_text)))
        << "the change was not drawn while the run went on";
    machine::StopTerminalScreen();
    // Everything after the terminal's own screen is back, up to the final text's length.
    EXPECT_TRUE(terminal.WaitFor([&](const std::string& out) {
      size_t at = out.find(leave_text);
      return at != std::string::npos && out.size() >= at + leave_text.size() + final_text.size();
    })) << "the terminal's screen did not come back with the final text";
    output = terminal.Text();
  }
  unsetenv("VPC_SCREEN_PNG");
  close(slave);
  close(master);

  EXPECT_EQ(output.rfind("\x1b[?1049h", 0), 0u) << "the run gets a screen of its own";
  size_t first_draw = output.find("Hi");
  size_t redraw = output.find(redraw_text);
  size_t leave = output.find(leave_text);
  ASSERT_NE(first_draw, std::string::npos);
  ASSERT_NE(redraw, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(first_draw, redraw);
  EXPECT_LT(redraw, leave);
  EXPECT_EQ(output.substr(leave + leave_text.size()), final_text);
  auto picture = png_reader::ReadPng(png);
  unlink(png.c_str());
  ASSERT_TRUE(picture.ok) << picture.error;
  EXPECT_EQ(picture.width, 640);
}

}  // namespace
