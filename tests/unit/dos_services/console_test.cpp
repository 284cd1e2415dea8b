// The run-time library's console on the text screen, and the screen as plain text.
#include "platform/console.h"

#include <gtest/gtest.h>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "machine/text_screen.h"

namespace {

using test_support::ScreenRow;
using ConsoleTest = test_support::MachineTest;

uint8_t Attribute(int column, int row) {
  return machine::MemByte(0xB8000 + (row * 80 + column) * 2 + 1);
}
int CursorColumn() {
  return machine::MemByte(machine::kBdaCursorPosition) + 1;
}
int CursorRow() {
  return machine::MemByte(machine::kBdaCursorPosition + 1) + 1;
}

TEST_F(ConsoleTest, StartsAtTheTopLeftInLightGreyAndWritesAtTheCursor) {
  platform::ConsoleStart();
  EXPECT_EQ(platform::WindowRight(), 79);
  EXPECT_EQ(platform::WindowBottom(), 24);
  EXPECT_EQ(platform::ConsoleStartMode(), 3);
  platform::ConsoleWrite("GUS?");
  EXPECT_EQ(ScreenRow(0), "GUS?");
  EXPECT_EQ(Attribute(0, 0), 0x07);
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 1);
  platform::ConsoleWriteLine();
  platform::ConsoleWrite("Asswipe...");
  EXPECT_EQ(ScreenRow(1), "Asswipe...");
  EXPECT_EQ(CursorColumn(), 11);
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(ConsoleTest, ColoursBecomeTheAttributeOfWhatIsWritten) {
  platform::ConsoleStart();
  struct {
    uint8_t foreground, background, attribute;
  } cases[] = {{3, 0, 0x03},  {11, 0, 0x0B},   {7, 1, 0x17},
               {15, 7, 0x7F}, {0x13, 0, 0x83}, {14, 9, 0x1E}};
  int column = 0;
  for (auto c : cases) {
    platform::TextColor(c.foreground);
    platform::TextBackground(c.background);
    platform::ConsoleWrite("x");
    EXPECT_EQ(Attribute(column++, 0), c.attribute) << int(c.foreground) << "/" << int(c.background);
  }
}

TEST_F(ConsoleTest, CursorPlacementIsOneBasedAndIgnoresPlacesOffTheScreen) {
  platform::ConsoleStart();
  platform::GotoXY(1, 22);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 22);
  platform::GotoXY(80, 24);
  platform::ConsoleWrite("Z");
  EXPECT_EQ(machine::MemByte(0xB8000 + (23 * 80 + 79) * 2), 'Z');
  for (auto [column, row] : {std::pair{0, 5}, {5, 0}, {81, 5}, {5, 26}}) {
    platform::GotoXY(3, 4);
    platform::GotoXY(uint8_t(column), uint8_t(row));
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 4);
  }
}

TEST_F(ConsoleTest, TextWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  platform::ConsoleStart();
  platform::ConsoleWrite(std::string(80, 'a').c_str());
  EXPECT_EQ(CursorColumn(), 1);  // the 80th character moves the cursor to the next row
  EXPECT_EQ(CursorRow(), 2);
  platform::ConsoleWrite("bb");
  EXPECT_EQ(ScreenRow(1), "bb");
  platform::GotoXY(1, 25);
  platform::ConsoleWrite("last");
  platform::TextBackground(1);
  platform::ConsoleWriteLine();
  EXPECT_EQ(ScreenRow(0), "bb");  // everything moved up one row
  EXPECT_EQ(ScreenRow(23), "last");
  EXPECT_EQ(ScreenRow(24), "");
  EXPECT_EQ(Attribute(0, 24), 0x17);  // the new row is blank in the current colours
  EXPECT_EQ(CursorRow(), 25);
  platform::GotoXY(79, 25);
  platform::ConsoleWrite("xyz");  // wraps on the bottom row: scrolls
  EXPECT_EQ(ScreenRow(23), std::string(78, ' ') + "xy");
  EXPECT_EQ(ScreenRow(24), "z");
}

TEST_F(ConsoleTest, LineFeedKeepsTheColumnAndBackspaceStopsAtTheEdge) {
  platform::ConsoleStart();
  platform::ConsoleWrite(
      "ab\ncd\r\x08\x08"
      "e");
  EXPECT_EQ(ScreenRow(0), "ab");
  EXPECT_EQ(ScreenRow(1), "e cd");
}

TEST_F(ConsoleTest, ClearScreenBlanksWithTheCurrentColoursAndHomesTheCursor) {
  platform::ConsoleStart();
  platform::ConsoleWrite("text");
  platform::TextBackground(4);
  platform::ClearScreen();
  EXPECT_EQ(ScreenRow(0), "");
  EXPECT_EQ(Attribute(79, 24), 0x47);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(ConsoleTest, PlainTextDropsTrailingBlanksAndRowsButKeepsInnerOnes) {
  platform::ConsoleStart();
  platform::GotoXY(1, 2);
  platform::ConsoleWrite("Ooops : Cannot find file(rua-tem.mod).   ");
  platform::GotoXY(3, 4);
  platform::ConsoleWrite("\x84\xB0");
  platform::GotoXY(1, 22);
  EXPECT_EQ(machine::TextScreenAsPlainText(),
            "\nOoops : Cannot find file(rua-tem.mod).\n\n  \xC3\xA4\xE2\x96\x91\n");
}

TEST_F(ConsoleTest, PlainTextOfABlankOrGraphicsScreenIsEmpty) {
  EXPECT_EQ(machine::TextScreenAsPlainText(), "");
  platform::ConsoleStart();
  platform::ConsoleWrite("text");
  machine::SetMemByte(machine::kBdaVideoMode, 0x13);
  EXPECT_EQ(machine::TextScreenAsPlainText(), "");
}

// The console takes the screen's shape from the BIOS data area: the columns of the mode, the
// rows of an EGA/VGA screen of 43 or 50 lines, and the monochrome adapter's memory at B000h.
TEST_F(ConsoleTest, FollowsTheScreenTheBiosDescribes) {
  struct {
    uint8_t mode, columns, last_row;
    uint32_t memory;
  } screens[] = {{1, 40, 24, 0xB8000}, {3, 80, 49, 0xB8000}, {7, 80, 24, 0xB0000}};
  for (const auto& s : screens) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << int(s.mode) << ", " << int(s.last_row) + 1 << " rows");
    machine::SetMemByte(machine::kBdaVideoMode, s.mode);
    machine::SetMemByte(machine::kBdaColumns, s.columns);
    machine::SetMemByte(machine::kBdaRows, s.last_row);
    platform::ConsoleStart();
    EXPECT_EQ(platform::WindowRight(), s.columns - 1);
    EXPECT_EQ(platform::WindowBottom(), s.last_row);
    // The last cell of the screen, then one more character: it wraps and the screen scrolls.
    platform::GotoXY(s.columns, uint8_t(s.last_row + 1));
    platform::ConsoleWrite("LN");
    const uint32_t last_row = s.memory + uint32_t(s.last_row) * s.columns * 2;
    EXPECT_EQ(machine::MemByte(last_row - 2), 'L');  // moved up one row
    EXPECT_EQ(machine::MemByte(last_row), 'N');
    EXPECT_EQ(CursorColumn(), 2);
    EXPECT_EQ(CursorRow(), s.last_row + 1);
  }
}

TEST_F(ConsoleTest, TheBellIsNotWritten) {
  platform::ConsoleStart();
  platform::ConsoleWrite("a\ab");
  EXPECT_EQ(ScreenRow(0), "ab");
}

}  // namespace
