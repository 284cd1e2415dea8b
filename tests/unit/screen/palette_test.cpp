// Palette access and fades on the virtual PC's DAC, stepped in machine time.
#include "screen/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "../host_test_support.h"
#include "dac_spy.h"
#include "machine/bios_data.h"
#include "machine/cpu.h"
#include "machine/port_bus.h"
#include "machine/vga.h"
#include "platform/interrupts.h"

namespace {

using test_support::CurrentDac;
using test_support::DacLevels;
using test_support::DacSpy;
using test_support::Shown;

class PaletteTest : public test_support::MachineTest {
 protected:
  // A DAC holding every level: component j of entry i is (3i + j) mod 64.
  static void FillDacWithAllLevels() {
    for (int i = 0; i < 768; ++i) machine::Vga().dac[i / 3][i % 3] = uint8_t(i % 64);
  }
  static int PatternLevel(int i) { return i % 64; }
  // Starts just after the retrace of frame 10, so the first retrace waited for is frame 11's.
  static void StartAfterRetrace() { machine::RunUntil(machine::RetraceStart(10) + 100); }
};

TEST_F(PaletteTest, SetPaletteClampsOnlyOnTheWayToTheDac) {
  screen::Palette palette{};
  const uint8_t bytes[7] = {0, 62, 63, 64, 127, 128, 255};
  std::memcpy(palette + 30, bytes, 7);
  machine::StartPortRecording();
  screen::SetPalette(palette, 10, 12);
  std::vector<uint8_t> written;
  for (const auto& a : machine::RecordedPortAccesses())
    if (a.port == 0x3C9) written.push_back(uint8_t(a.value));
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 7),
            (std::vector<uint8_t>{0, 62, 63, 63, 63, 0, 0}));
  EXPECT_EQ(palette[33], 64) << "the buffer is not changed";
}

TEST_F(PaletteTest, SetPaletteOfOneEntryWritesItsIndexAndItsThreeBytes) {
  screen::Palette palette;
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i % 61);
  machine::StartPortRecording();
  screen::SetPalette(palette, 10, 10);
  using A = machine::PortAccess;
  EXPECT_EQ(
      machine::RecordedPortAccesses(),
      (std::vector<A>{
          {0x3C8, 10, 8, true}, {0x3C9, 30, 8, true}, {0x3C9, 31, 8, true}, {0x3C9, 32, 8, true}}));
  EXPECT_EQ(machine::Vga().dac[10][0], 30);
  EXPECT_EQ(machine::Vga().dac[11][0], 0) << "nothing beyond the last entry";
}

TEST_F(PaletteTest, GetPaletteReadsTheWholeDacIntoTheBuffer) {
  FillDacWithAllLevels();
  screen::Palette palette;
  std::memset(palette, 0xEE, 768);
  machine::StartPortRecording();
  screen::GetPalette(palette, 0, 255);
  int reads = 0;
  for (const auto& a : machine::RecordedPortAccesses()) reads += a.port == 0x3C9 && !a.write;
  EXPECT_EQ(reads, 768);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(palette[i], PatternLevel(i)) << i;
}

TEST_F(PaletteTest, GetPaletteOfAPartAddressesTheBufferByEntryNumber) {
  FillDacWithAllLevels();
  screen::Palette palette{};
  screen::GetPalette(palette, 100, 101);
  for (int i = 0; i < 768; ++i)
    ASSERT_EQ(palette[i], i >= 300 && i < 306 ? PatternLevel(i) : 0) << i;
}

TEST_F(PaletteTest, FillPaletteWritesEveryComponentWithInterruptsOff) {
  FillDacWithAllLevels();
  static int disabled_writes;
  disabled_writes = 0;
  machine::ClaimPorts(0x3C8, 0x3C9,
                      machine::PortDevice{machine::DacPortDevice().in8, [](uint16_t p, uint8_t v) {
                                            if (p == 0x3C9 && !machine::InterruptsEnabled())
                                              ++disabled_writes;
                                            machine::DacPortDevice().out8(p, v);
                                          }});
  screen::FillPalette(17);
  EXPECT_EQ(disabled_writes, 768);
  EXPECT_TRUE(machine::InterruptsEnabled());
  for (int i = 0; i < 768; ++i) ASSERT_EQ(CurrentDac()[i], 17) << i;
}

TEST_F(PaletteTest, AddPaletteOffsetWrapsAtEightBitsWithinItsEntries) {
  screen::Palette palette{};
  palette[3 * 4] = 250;
  palette[3 * 4 + 1] = 1;
  palette[3 * 4 + 2] = 7;
  palette[3 * 5] = 9;
  screen::AddPaletteOffset(palette, 4, 4, 10, 253, 0);
  EXPECT_EQ(palette[12], 4);
  EXPECT_EQ(palette[13], 254);
  EXPECT_EQ(palette[14], 7);
  EXPECT_EQ(palette[15], 9) << "entry 5 lies outside 4..4";
  screen::SetPalette(palette, 4, 4);
  EXPECT_EQ(machine::Vga().dac[4][1], 0) << "254 stands for a level below zero";
}

TEST_F(PaletteTest, FadeStepsWithNoStepsWaitsOneRetraceAndWritesNothing) {
  FillDacWithAllLevels();
  StartAfterRetrace();
  screen::Palette palette{};
  DacSpy spy;
  screen::FadeSteps(palette, 0, 255, 3, 0, 1, 1, 1);
  EXPECT_EQ(machine::Now(), machine::RetraceStart(11));
  EXPECT_EQ(spy.IndexWrites(), 0);
}

TEST_F(PaletteTest, FadeOutWithAnUnknownModeOnlyReadsTheDac) {
  FillDacWithAllLevels();
  StartAfterRetrace();
  DacLevels before = CurrentDac();
  machine::StartPortRecording();
  screen::FadeOut(7, 2);
  for (const auto& a : machine::RecordedPortAccesses())
    if (a.write) {
      ASSERT_EQ(a.port, 0x3C7) << "only the read index is set";
    }
  EXPECT_EQ(CurrentDac(), before);
}

TEST_F(PaletteTest, FadeInBelowZeroKeepsTheWrappedByteAndShowsBlack) {
  screen::Palette palette{};
  palette[0] = 0;
  palette[1] = 63;
  screen::FadeIn(palette, 7, 0);
  EXPECT_EQ(palette[0], 255);
  EXPECT_EQ(palette[1], 62);
  EXPECT_EQ(machine::Vga().dac[0][0], 0);
  EXPECT_EQ(machine::Vga().dac[0][1], 62);
}

TEST_F(PaletteTest, SpeedWrapsAsASignedByte) {
  // 5 - (-128) wraps to -123 (no delay) and -128 - 5 to 123: 124 levels a step, so no step at all.
  FillDacWithAllLevels();
  StartAfterRetrace();
  DacSpy spy;
  screen::FadeOut(-128, 0);
  EXPECT_TRUE(spy.Writes().empty());
  EXPECT_EQ(machine::FrameAt(machine::Now()).frame, 11u);
}

struct FadeCase {
  int8_t speed;
  int delay;
  int k;
  int out_steps;
  int in_steps;
  int out_waits;
  int in_waits;
};

class FadeTable : public PaletteTest, public ::testing::WithParamInterface<FadeCase> {
 protected:
  // Each step writes the DAC right at the start of a retrace: the retrace wait returns there, then
  // the index and 768 levels take 769 ticks.
  void ExpectStepTimes(const std::vector<test_support::DacWrite>& writes, int delay) {
    for (size_t s = 1; s <= writes.size(); ++s) {
      uint64_t frame = 11 + s * (delay + 1);
      ASSERT_EQ(writes[s - 1].time, machine::RetraceStart(frame) + 769) << "step " << s;
    }
  }
};

TEST_P(FadeTable, FadeOutStepsEveryLevelDownToItsEnd) {
  const FadeCase& c = GetParam();
  for (uint8_t mode : {0, 1}) {
    SetUp();
    FillDacWithAllLevels();
    StartAfterRetrace();
    DacSpy spy;
    uint64_t first_frame = 11;
    screen::FadeOut(c.speed, mode);
    ASSERT_EQ(int(spy.Writes().size()), c.out_steps) << "mode " << int(mode);
    ExpectStepTimes(spy.Writes(), c.delay);
    EXPECT_EQ(machine::FrameAt(machine::Now()).frame - first_frame + 1, uint64_t(c.out_waits));
    for (int s = 1; s <= c.out_steps; ++s) {
      std::array<int, 768> expected;
      for (int i = 0; i < 768; ++i) expected[i] = PatternLevel(i) + (mode == 0 ? -1 : 1) * c.k * s;
      ASSERT_EQ(spy.Writes()[s - 1].levels, Shown(expected))
          << "mode " << int(mode) << " step " << s;
    }
    // Where a level of 63 ends: black (or white) unless k does not divide 63.
    EXPECT_EQ(machine::Vga().dac[21][0], mode == 0 ? 63 - c.k * c.out_steps : 63);
  }
}

TEST_P(FadeTable, FadeInStepsFromBlackOrWhiteToThePalette) {
  const FadeCase& c = GetParam();
  for (uint8_t mode : {0, 1}) {
    SetUp();
    StartAfterRetrace();
    screen::Palette target;
    for (int i = 0; i < 768; ++i) target[i] = uint8_t(PatternLevel(i));
    DacSpy spy;
    screen::FadeIn(target, c.speed, mode);
    ASSERT_EQ(int(spy.Writes().size()), c.in_steps);
    ExpectStepTimes(spy.Writes(), c.delay);
    EXPECT_EQ(machine::FrameAt(machine::Now()).frame - 11 + 1, uint64_t(c.in_waits));
    for (int s = 1; s <= c.in_steps; ++s) {
      std::array<int, 768> expected;
      for (int i = 0; i < 768; ++i)
        expected[i] = mode == 0 ? PatternLevel(i) - 64 + c.k * s : PatternLevel(i) + 64 - c.k * s;
      ASSERT_EQ(spy.Writes()[s - 1].levels, Shown(expected))
          << "mode " << int(mode) << " step " << s;
    }
    for (int i = 0; i < 768; ++i) {
      int end = mode == 0 ? PatternLevel(i) - 64 + c.k * c.in_steps
                          : PatternLevel(i) + 64 - c.k * c.in_steps;
      ASSERT_EQ(target[i], uint8_t(end)) << "the buffer keeps its stepped bytes, " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, FadeTable,
    ::testing::Values(FadeCase{0, 5, 1, 63, 64, 379, 385}, FadeCase{5, 0, 1, 63, 64, 64, 65},
                      FadeCase{6, 0, 2, 31, 32, 32, 33}, FadeCase{7, 0, 3, 21, 21, 22, 22},
                      FadeCase{8, 0, 4, 15, 16, 16, 17}),
    [](const auto& info) { return "Speed" + std::to_string(info.param.speed); });

TEST_F(PaletteTest, TimerInterruptsGoOnDuringAFade) {
  FillDacWithAllLevels();
  uint64_t interrupts = machine::State().timer_interrupts;
  screen::FadeOut(0, 0);  // 379 retraces, about 5.4 seconds
  EXPECT_NEAR(double(machine::State().timer_interrupts - interrupts), 5.4 * 18.2, 3);
  EXPECT_GT(machine::BiosTickCount(), 90u);
}

}  // namespace
