// Mode 13h pixels: the row table, the direct write, the replaceable slot.
#include "screen/mode13.h"

#include <gtest/gtest.h>

#include "../host_test_support.h"

namespace {

class Mode13Test : public test_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    screen::ScreenWidth = 320;
    screen::StartMode13();
  }
  static uint8_t VideoByte(uint32_t offset) { return machine::Memory()[0xA0000 + offset]; }
};

TEST_F(Mode13Test, RowTableHoldsRowStarts) {
  EXPECT_EQ(screen::RowOffset[0], 0);
  EXPECT_EQ(screen::RowOffset[1], 320);
  EXPECT_EQ(screen::RowOffset[199], 199 * 320);
}

TEST_F(Mode13Test, RowTableFollowsTheStoredWidthAndKeepsSixteenBits) {
  screen::ScreenWidth = 400;
  screen::StartMode13();
  EXPECT_EQ(screen::RowOffset[10], 4000);
  EXPECT_EQ(screen::RowOffset[199], uint16_t(199 * 400)) << "79600 kept as its low 16 bits";
}

TEST_F(Mode13Test, PutPixelDirectWritesAtXPlus320Y) {
  struct Case {
    uint16_t x, y;
    uint32_t offset;
  };
  uint8_t colour = 1;
  for (Case c : {Case{0, 0, 0}, Case{319, 199, 63999}, Case{5, 1, 325}, Case{100, 100, 32100}}) {
    screen::PutPixelDirect(c.x, c.y, colour);
    EXPECT_EQ(VideoByte(c.offset), colour) << c.x << "," << c.y;
    ++colour;
  }
  int written = 0;
  for (uint32_t i = 0; i < 0x10000; ++i) written += VideoByte(i) != 0;
  EXPECT_EQ(written, 4) << "one byte per pixel, nothing else";
}

TEST_F(Mode13Test, PutPixelDirectStaysInTheVideoWindowForLargeRows) {
  // y = 256: the exchanged bytes give w = 1, so the offset is x + 1 + 0.
  screen::PutPixelDirect(7, 256, 9);
  EXPECT_EQ(VideoByte(8), 9);
  // y = 300, x = 65000: 16-bit arithmetic wraps inside segment A000h.
  screen::PutPixelDirect(65000, 300, 4);
  uint16_t w = uint16_t((300 << 8) | (300 >> 8));
  EXPECT_EQ(VideoByte(uint16_t(65000 + w + (w >> 2))), 4);
}

TEST_F(Mode13Test, PlotPixelGoesThroughWhateverTheSlotHolds) {
  screen::PlotPixel(1, 0, 5);
  EXPECT_EQ(VideoByte(1), 5);
  static int redirected;
  redirected = 0;
  screen::PlotPixel = [](uint16_t, uint16_t, uint8_t) { ++redirected; };
  screen::PlotPixel(2, 0, 6);
  EXPECT_EQ(redirected, 1);
  EXPECT_EQ(VideoByte(2), 0);
  screen::PutPixelDirect(3, 0, 7);
  EXPECT_EQ(VideoByte(3), 7) << "the direct write itself is unaffected";
  EXPECT_EQ(redirected, 1);
}

}  // namespace
