// The VGA of the virtual PC: DAC index state machine, retrace timing, BIOS video services.
#include "machine/vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "platform/bios.h"
#include "platform/ports.h"

namespace {

using machine::Vga;

class VgaTest : public test_support::MachineTest {};

std::array<uint8_t, 3> Entry(int i) {
  return {Vga().dac[i][0], Vga().dac[i][1], Vga().dac[i][2]};
}
using Levels = std::array<uint8_t, 3>;

TEST_F(VgaTest, WritesStoreAWholeEntryWhenItsBlueArrivesAndMoveOn) {
  Levels before = Entry(5);
  platform::Out8(0x3C8, 5);
  platform::Out8(0x3C9, 10);
  platform::Out8(0x3C9, 20);
  EXPECT_EQ(Entry(5), before) << "two of three levels do not change the entry yet";
  platform::Out8(0x3C9, 30);
  EXPECT_EQ(Entry(5), (Levels{10, 20, 30}));
  for (uint8_t v : {1, 2, 3}) platform::Out8(0x3C9, v);
  EXPECT_EQ(Entry(6), (Levels{1, 2, 3}));
  EXPECT_EQ(platform::In8(0x3C8), 7) << "the write index reads back, moved on";
}

TEST_F(VgaTest, LevelsKeepTheirLowSixBits) {
  platform::Out8(0x3C8, 1);
  for (uint8_t v : {0x40, 0x7F, 0xFF}) platform::Out8(0x3C9, v);
  EXPECT_EQ(Entry(1), (Levels{0, 63, 63}));
}

TEST_F(VgaTest, WriteIndexWrapsFrom255To0) {
  platform::Out8(0x3C8, 255);
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) platform::Out8(0x3C9, v);
  EXPECT_EQ(Entry(255), (Levels{1, 2, 3}));
  EXPECT_EQ(Entry(0), (Levels{4, 5, 6}));
}

TEST_F(VgaTest, ReadIndexIsSeparateAndRunsThroughRedGreenBlue) {
  const uint8_t entries[6] = {7, 8, 9, 10, 11, 12};
  std::memcpy(Vga().dac[30], entries, 6);
  platform::Out8(0x3C7, 30);
  EXPECT_EQ(platform::In8(0x3C7), 3) << "DAC state: read mode";
  platform::Out8(0x3C8, 20);
  EXPECT_EQ(platform::In8(0x3C7), 0) << "DAC state: write mode";
  for (uint8_t v : {40, 41, 42}) platform::Out8(0x3C9, v);
  uint8_t read[6];
  for (uint8_t& b : read) b = platform::In8(0x3C9);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 6), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(Entry(20), (Levels{40, 41, 42}));
}

// Setting the read index starts a new entry at its red level, however much of the entry before
// was read: the DAC forgets the colour it was in the middle of.
TEST_F(VgaTest, SettingTheReadIndexAgainStartsAtRed) {
  struct {
    int first;  // read index set first
    int levels_read;  // of that entry, before the index is set again
    int again;  // read index set then
  } cases[] = {{40, 1, 40}, {40, 2, 40}, {40, 1, 41}, {41, 2, 40}, {255, 2, 0}, {0, 1, 255}};
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) Vga().dac[i][c] = uint8_t((i * 3 + c) & 63);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " read " << c.levels_read << " then " << c.again);
    platform::Out8(0x3C7, uint8_t(c.first));
    for (int i = 0; i < c.levels_read; ++i) platform::In8(0x3C9);
    platform::Out8(0x3C7, uint8_t(c.again));
    Levels read{};
    for (uint8_t& level : read) level = platform::In8(0x3C9);
    EXPECT_EQ(read, Entry(c.again));
    EXPECT_EQ(platform::In8(0x3C9), Vga().dac[(c.again + 1) & 255][0]) << "then the next entry";
  }
}

TEST_F(VgaTest, RetraceComesSeventyTimesASecondForTwoLines) {
  int retraces = 0;
  uint64_t retrace_ticks = 0;
  uint8_t previous = machine::InputStatusAt(0);
  for (uint64_t t = 1; t <= machine::kPitHz; ++t) {
    uint8_t status = machine::InputStatusAt(t);
    if ((status & machine::kStatusRetrace) && !(previous & machine::kStatusRetrace)) {
      ++retraces;
      EXPECT_EQ(t, machine::RetraceStart(machine::FrameAt(t).frame))
          << "first tick of retrace " << retraces;
    }
    if (status & machine::kStatusRetrace) {
      ++retrace_ticks;
      EXPECT_TRUE(status & machine::kStatusNotDisplaying) << "the retrace lies in the blanking";
    }
    previous = status;
  }
  EXPECT_EQ(retraces, 70);
  // 2 lines of 800 dots at 25.175 MHz are 63.6 microseconds, about 76 PIT ticks.
  EXPECT_NEAR(double(retrace_ticks) / retraces, 75.8, 1.0);
}

// The next change of chosen status bits, from the documented frame (25.175 MHz dots, 800 dots a
// line, 640 shown, 449 lines, 400 shown, retrace on lines 412 and 413): tick by tick over two frames,
// the answer is the first later tick at which those bits of the status differ.
TEST_F(VgaTest, NextChangeOfChosenBitsIsWhereTheFrameChangesThem) {
  auto tick_of_line = [](uint64_t frame, uint64_t line, uint64_t dot = 0) {
    const unsigned __int128 dots = (frame * 449 + line) * 800 + dot;
    return uint64_t((dots * 1193182 + 25175000 - 1) / 25175000);
  };
  struct Case {
    const char* what;
    uint8_t mask;
  };
  for (const Case c : {Case{"retrace", 0x08}, Case{"display", 0x01}, Case{"both", 0x09},
                       Case{"both, other bits too", 0xFF}}) {
    // The ticks at which the chosen bits change, in frames 7 to 9.
    std::vector<uint64_t> changes;
    for (uint64_t frame = 7; frame <= 9; ++frame) {
      for (uint64_t line = 0; line < 449; ++line) {
        if (c.mask & 0x01 && line < 400) {
          changes.push_back(tick_of_line(frame, line));
          changes.push_back(tick_of_line(frame, line, 640));
        }
        if (c.mask & 0x08 && (line == 412 || line == 414))
          changes.push_back(tick_of_line(frame, line));
      }
    }
    std::sort(changes.begin(), changes.end());
    changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
    size_t next = 0;
    for (uint64_t t = tick_of_line(7, 0, 1); t < tick_of_line(9, 0); ++t) {
      while (changes[next] <= t) ++next;
      ASSERT_EQ(machine::NextStatusChange(t, c.mask), changes[next]) << c.what << ", tick " << t;
    }
  }
  EXPECT_EQ(machine::NextStatusChange(1000, 0x06), UINT64_MAX) << "bits that never change";
}

TEST_F(VgaTest, ReadingTheStatusRegisterTakesMachineTime) {
  // Each read between other accesses takes its tick (reads in a row idle: see idle_test).
  uint64_t before = machine::Now();
  for (int i = 0; i < 100; ++i) {
    platform::In8(0x3DA);
    platform::In8(0x61);
  }
  EXPECT_EQ(machine::Now(), before + 200);
  machine::RunUntil(machine::RetraceStart(3));
  EXPECT_TRUE(machine::PortIn8(0x3DA) & machine::kStatusRetrace);
  machine::RunUntil(machine::RetraceStart(3) + 80);
  EXPECT_FALSE(machine::PortIn8(0x3DA) & machine::kStatusRetrace);
}

struct ModeCase {
  uint8_t mode;
  int entry;
  Levels levels;
};

class StandardPaletteTest : public VgaTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StandardPaletteTest, ModeSetLoadsTheStandardLevels) {
  const ModeCase& c = GetParam();
  platform::BiosSetVideoMode(c.mode == 3 ? 0x13 : 3);  // start from the other palette
  platform::BiosSetVideoMode(c.mode);
  EXPECT_EQ(Entry(c.entry), c.levels) << "mode " << int(c.mode) << " entry " << c.entry;
}

INSTANTIATE_TEST_SUITE_P(Entries, StandardPaletteTest,
                         ::testing::Values(
                             // Text mode: the EGA set, reached through the attribute controller.
                             ModeCase{3, 0, {0, 0, 0}}, ModeCase{3, 1, {0, 0, 42}},
                             ModeCase{3, 3, {0, 42, 42}}, ModeCase{3, 7, {42, 42, 42}},
                             ModeCase{3, 0x14, {42, 21, 0}}, ModeCase{3, 0x38, {21, 21, 21}},
                             ModeCase{3, 0x3B, {21, 63, 63}}, ModeCase{3, 0x3F, {63, 63, 63}},
                             ModeCase{3, 64, {0, 0, 0}},
                             // Mode 13h: CGA colours, greys, hue rings, blacks.
                             ModeCase{0x13, 1, {0, 0, 42}}, ModeCase{0x13, 6, {42, 21, 0}},
                             ModeCase{0x13, 8, {21, 21, 21}}, ModeCase{0x13, 15, {63, 63, 63}},
                             ModeCase{0x13, 16, {0, 0, 0}}, ModeCase{0x13, 23, {24, 24, 24}},
                             ModeCase{0x13, 31, {63, 63, 63}}, ModeCase{0x13, 32, {0, 0, 63}},
                             ModeCase{0x13, 36, {63, 0, 63}}, ModeCase{0x13, 40, {63, 0, 0}},
                             ModeCase{0x13, 44, {63, 63, 0}}, ModeCase{0x13, 48, {0, 63, 0}},
                             ModeCase{0x13, 52, {0, 63, 63}}, ModeCase{0x13, 55, {0, 16, 63}},
                             ModeCase{0x13, 56, {31, 31, 63}}, ModeCase{0x13, 80, {45, 45, 63}},
                             ModeCase{0x13, 104, {0, 0, 28}}, ModeCase{0x13, 176, {0, 0, 16}},
                             ModeCase{0x13, 247, {11, 12, 16}}, ModeCase{0x13, 248, {0, 0, 0}},
                             ModeCase{0x13, 255, {0, 0, 0}}),
                         [](const auto& info) {
                           return "Mode" + std::to_string(info.param.mode) + "Entry" +
                                  std::to_string(info.param.entry);
                         });

TEST_F(VgaTest, TextModeSetClearsTheScreenAndHomesTheCursor) {
  machine::SetMemWord(0xB8000 + 1000, 0x4E41);
  machine::SetMemWord(machine::kBdaCursorPosition, 0x1005);
  platform::BiosSetVideoMode(3);
  for (uint32_t i = 0; i < 0x8000; i += 2) ASSERT_EQ(machine::MemWord(0xB8000 + i), 0x0720) << i;
  EXPECT_EQ(machine::MemWord(machine::kBdaCursorPosition), 0);
  EXPECT_EQ(machine::MemByte(machine::kBdaVideoMode), 3);
  EXPECT_EQ(platform::BiosGetVideoMode(), 3);
  EXPECT_EQ(Vga().attribute_palette[6], 0x14);
}

TEST_F(VgaTest, Mode13SetClearsGraphicsMemoryUnlessBitSevenAsksToKeepIt) {
  machine::Memory()[0xA0000 + 500] = 9;
  platform::BiosSetVideoMode(0x93);
  EXPECT_EQ(machine::Memory()[0xA0000 + 500], 9);
  EXPECT_EQ(platform::BiosGetVideoMode(), 0x13);
  platform::BiosSetVideoMode(0x13);
  EXPECT_EQ(machine::Memory()[0xA0000 + 500], 0);
  EXPECT_EQ(machine::MemByte(machine::kBdaVideoMode), 0x13);
  EXPECT_EQ(machine::MemByte(machine::kBdaColumns), 40);
}

TEST_F(VgaTest, DisplayCombinationIsAVgaWithColourDisplay) {
  EXPECT_EQ(platform::BiosDisplayCombination(), 0x08);
}

TEST_F(VgaTest, StateIsSharedThroughTheMachineNotThisProcess) {
  platform::Out8(0x3C8, 2);
  for (uint8_t v : {5, 6, 7}) platform::Out8(0x3C9, v);
  auto& block = machine::Named<machine::VgaState>("vga");
  EXPECT_EQ(&block, &Vga());
  EXPECT_EQ(block.dac[2][2], 7);
}

}  // namespace
