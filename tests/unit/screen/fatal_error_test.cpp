// The fatal error screen: fade out, mode 3, the line in its colours, fade in, a clean end.
#include "screen/fatal_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "dac_spy.h"
#include "fatal_screen.h"
#include "machine/keyboard.h"
#include "machine/vga.h"
#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/runtime.h"
#include "screen/keyboard.h"

namespace {

using test_support::Attribute;
using test_support::Character;
using test_support::DacLevels;
using test_support::ReadFatalLine;
using test_support::RunToEnd;

class FatalErrorTest : public test_support::MachineTest {
 protected:
  // Every test, and each pass of the seed loops, goes through this, so FatalError always starts
  // with a fresh machine, a started console and a started keyboard.
  void SetUp() override {
    MachineTest::SetUp();
    platform::ConsoleStart();
    screen::StartKeyboard();
  }
  // Standard flattens a mode's 256×3 standard palette into the same 768-level order as the spy's
  // snapshots.
  static DacLevels Standard(uint8_t mode) {
    uint8_t levels[256][3];
    machine::StandardPalette(mode, levels);
    DacLevels flat;
    std::memcpy(flat.data(), levels, 768);
    return flat;
  }
};

TEST_F(FatalErrorTest, FadesOutShowsTheLineInItsColoursFadesInAndEndsWithZero) {
  // A graphics screen to start from, just after a retrace.
  platform::BiosSetVideoMode(0x13);
  // Every 7th byte of the 64000-byte mode 0x13 screen gets a nonzero pattern, so there is graphics
  // for the fade to darken.
  for (int i = 0; i < 64000; i += 7) machine::Memory()[0xA0000 + i] = uint8_t(i);
  // Starting 100 units after retrace 10 begins, the first wait lands on retrace 11.
  machine::RunUntil(machine::RetraceStart(10) + 100);
  const std::string message = "Cannot find file(rua-tem.mod).";
  // The spy must exist before FatalError runs so that every full palette written is recorded; its
  // destructor gives the DAC ports back.
  test_support::DacSpy spy;
  ASSERT_EQ(RunToEnd([&] { screen::FatalError(message.c_str()); }), 0);

  const auto& writes = spy.Writes();
  ASSERT_EQ(writes.size(), 21u + 1 + 21) << "21 steps out, the blackout, 21 steps in";
  DacLevels graphics = Standard(0x13), text = Standard(3);
  for (int s = 1; s <= 21; ++s) {
    std::array<int, 768> out;
    // Each fade-out step takes 3 off every level, and Shown clamps negatives to 0, so a level of
    // 63 reaches 0 at step 21.
    for (int i = 0; i < 768; ++i) out[i] = graphics[i] - 3 * s;
    ASSERT_EQ(writes[s - 1].levels, test_support::Shown(out)) << "fade-out step " << s;
    // 22 retrace waits: frame 11 before the first step, one per step after it.
    ASSERT_EQ(writes[s - 1].time, machine::RetraceStart(11 + s) + 769) << "fade-out step " << s;
  }
  EXPECT_EQ(writes[20].levels, DacLevels{}) << "black after 21 steps of 3";
  EXPECT_EQ(writes[21].levels, DacLevels{}) << "the text is written unseen";
  // The fade-in frame is read from the first fade-in write, because the mode switch and text
  // output between the fades take a time this test does not fix.
  uint64_t fade_in_start = machine::FrameAt(writes[22].time).frame - 1;
  for (int s = 1; s <= 21; ++s) {
    std::array<int, 768> in;
    // Each fade-in step adds 3 starting from 64 below the text level: a level of 42 shows 0 at
    // step 1 (-19) and 41 at step 21.
    for (int i = 0; i < 768; ++i) in[i] = text[i] - 64 + 3 * s;
    ASSERT_EQ(writes[21 + s].levels, test_support::Shown(in)) << "fade-in step " << s;
    ASSERT_EQ(writes[21 + s].time, machine::RetraceStart(fade_in_start + s) + 769)
        << "fade-in step " << s;
  }
  // The fade stops one level short of the text palette, and a level of 0 stays 0 because -1 is
  // clamped.
  for (int i = 0; i < 768; ++i)
    ASSERT_EQ(test_support::CurrentDac()[i], text[i] ? text[i] - 1 : 0)
        << "one level short, component " << i;

  // Title and separator in cyan, the message in light cyan, then an empty row.
  auto line = ReadFatalLine();
  EXPECT_NE(line.title, "");
  EXPECT_EQ(line.message, message);
  // The title is followed by three cells, a colon in the second and a space in the third, and then
  // the message starts.
  int title_cells = int(line.title.size()) + 3;
  for (int c = 0; c < 80; ++c) {
    // Title and separator are 0x03, the message is 0x0B, and the rest of the row is 0x07.
    uint8_t expected = c < title_cells ? 0x03 : c < title_cells + int(message.size()) ? 0x0B : 0x07;
    ASSERT_EQ(Attribute(0, c), expected) << "column " << c;
  }
  EXPECT_EQ(Character(0, title_cells - 2), ':');
  EXPECT_EQ(test_support::ScreenRow(1), "");
  EXPECT_EQ(machine::MemByte(machine::kBdaVideoMode), 3);
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition), 0);
  // The row byte is 2 and the column byte 0, so output resumes below the empty row.
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 2)
      << "the prompt comes after the empty row";
  platform::ConsoleWrite("C>");
  EXPECT_EQ(Attribute(2, 0), 0x07) << "light grey is the colour left behind";
}

// The generator's draw from 0 to 8 picks the title of that index.
TEST_F(FatalErrorTest, TheDrawnIndexPicksItsTitle) {
  std::set<std::string> titles;
  for (uint32_t seed = 0; seed < 60; ++seed) {
    SetUp();
    // Seeds are spread by a fixed multiplier, and the same seed is set again before FatalError so
    // that it draws the same index that Random(9) just gave.
    platform::host::SetRandomSeed(seed * 2654435761u);
    uint16_t index = platform::Random(9);
    platform::host::SetRandomSeed(seed * 2654435761u);
    ASSERT_EQ(RunToEnd([] { screen::FatalError("x"); }), 0);
    EXPECT_EQ(ReadFatalLine().title, test_support::kFatalTitles[index]) << "index " << index;
    titles.insert(test_support::kFatalTitles[index]);
  }
  // Sixty seeds are enough to hit all nine indices, so every entry of kFatalTitles is checked at
  // least once.
  EXPECT_EQ(titles.size(), 9u);
}

TEST_F(FatalErrorTest, EveryTitleAppearsOverManyRuns) {
  std::set<std::string> titles;
  for (uint32_t seed = 0; seed < 60; ++seed) {
    SetUp();
    platform::host::SetRandomSeed(seed * 2654435761u);
    ASSERT_EQ(RunToEnd([] { screen::FatalError("Dos : Insufficient memory(ALLOCMEM,08h)."); }), 0);
    auto line = ReadFatalLine();
    ASSERT_NE(line.title, "") << "seed " << seed << ": " << line.message;
    EXPECT_EQ(line.message, "Dos : Insufficient memory(ALLOCMEM,08h).");
    titles.insert(line.title);
  }
  EXPECT_EQ(titles.size(), 9u);
}

TEST_F(FatalErrorTest, AnEmptyMessageLeavesTheTitleAndSeparatorAlone) {
  ASSERT_EQ(RunToEnd([] { screen::FatalError(""); }), 0);
  auto line = ReadFatalLine();
  EXPECT_EQ(line.message, "");
  // With no message, the row ends at the separator's trailing space.
  int end = int(line.title.size()) + 3;
  EXPECT_EQ(Character(0, end - 1), ' ');
  EXPECT_EQ(Attribute(0, end - 1), 0x03);
  EXPECT_EQ(Attribute(0, end), 0x07) << "nothing written after the separator";
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 2);
}

TEST_F(FatalErrorTest, TheLongestLineWrapsOverFourRows) {
  platform::host::SetRandomSeed(0);
  std::string message(255, 'x');
  // 255 characters cycling a to z, so any row lost or repeated in the wrap would change the text
  // read back.
  for (int i = 0; i < 255; ++i) message[i] = char('a' + i % 26);
  ASSERT_EQ(RunToEnd([&] { screen::FatalError(message.c_str()); }), 0);
  auto line = ReadFatalLine(4);
  EXPECT_EQ(line.message, message);
  int length = int(line.title.size()) + 3 + 255;
  // Rows are rounded up: a title of 10 characters gives 268 cells and (268+79)/80 = 4 rows, so row
  // 4 is the empty one and the cursor goes to row 5.
  int rows = (length + 79) / 80;
  EXPECT_EQ(test_support::ScreenRow(rows), "");
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), rows + 1);
}

// What the player and the sync relay do: a handler on interrupt 8 and an exit procedure that
// takes it off again.
int timer_calls;
std::vector<int> exit_order;
platform::FarPtr bios_clock;
// Counts each timer interrupt and returns the vector 8 it replaced.
platform::FarPtr PlayerLikeHandler() {
  ++timer_calls;
  return bios_clock;
}

TEST_F(FatalErrorTest, ExitProceduresTakeTimerHandlersOffInReverseOrder) {
  timer_calls = 0;
  exit_order.clear();
  bios_clock = platform::GetVector(8);
  platform::SetVector(8, platform::MakeHandler(PlayerLikeHandler));
  // Exit procedures are added as 1 then 2; only procedure 1 puts vector 8 back.
  platform::AddExitProc([] {
    exit_order.push_back(1);
    platform::SetVector(8, bios_clock);
  });
  platform::AddExitProc([] { exit_order.push_back(2); });
  ASSERT_EQ(RunToEnd([] { screen::FatalError("x"); }), 0);
  // More than 5 calls shows interrupts stayed on and the handler kept being called while
  // FatalError faded.
  EXPECT_GT(timer_calls, 5) << "the timer kept running through the fades";
  EXPECT_EQ(exit_order, (std::vector<int>{2, 1}));
  EXPECT_EQ(platform::GetVector(8), bios_clock);
}

TEST_F(FatalErrorTest, ReleasesAKeyboardHookOfTheSystem) {
  platform::FarPtr original = platform::GetVector(9);
  screen::SavedInt9 = original;
  screen::KeyboardHooked = true;
  platform::SetVector(9, platform::MakeHandler([]() -> platform::FarPtr { return 0; }));
  machine::PushKey(0x1E61);
  ASSERT_EQ(RunToEnd([] { screen::FatalError("x"); }), 0);
  EXPECT_FALSE(screen::KeyboardHooked);
  EXPECT_EQ(platform::GetVector(9), original);
  // The key pushed before is gone, so FatalError left no pending key behind.
  EXPECT_FALSE(machine::KeyWaiting());
}

}  // namespace
