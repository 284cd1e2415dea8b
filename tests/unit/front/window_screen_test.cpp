// The pieces of the window front end: where the 4:3 picture goes, how it is scaled, and the text
// screen as a VGA shows it (cursor and blinking characters).
#include "machine/front/window_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "machine/vga.h"
#include "platform/bios.h"

namespace {

using machine::PictureRect;
using machine::Rgb;
using test_support::PutCell;

class WindowScreenTest : public test_support::MachineTest {};

TEST(WindowPicture, IsTheLargest4To3RectangleCentredInTheWindow) {
  struct Case {
    int width, height;
    PictureRect expected;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1000, 600, {100, 0, 800, 600}},  // wider: bars left and right
      {800, 700, {0, 50, 800, 600}},    // taller: bars above and below
      {1280, 960, {0, 0, 1280, 960}},
  };
  for (const Case& c : cases) {
    PictureRect r = machine::PictureRectFor(c.width, c.height);
    EXPECT_EQ(r.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(r.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(r.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(r.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(WindowPicture, Mode13FillsThe4To3PictureWithBlackBarsAround) {
  // 320 x 200 with a white top left pixel and a red bottom right one, in a window with bars.
  machine::ScreenImage picture{320, 200, std::vector<uint8_t>(320 * 200 * 3, 0)};
  auto set = [&](int x, int y, Rgb c) {
    uint8_t* p = &picture.rgb[(size_t(y) * 320 + x) * 3];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  };
  set(0, 0, {255, 255, 255});
  set(319, 199, {255, 0, 0});
  set(160, 100, {0, 0, 255});
  const int width = 1000, height = 600;  // picture 800 x 600 at x 100
  std::vector<uint32_t> pixels(width * height, 0x123456);
  machine::ScaleIntoWindow(picture, machine::PictureRectFor(width, height), width, height,
                           pixels.data(), width);
  auto at = [&](int x, int y) { return pixels[size_t(y) * width + x]; };
  EXPECT_EQ(at(0, 0), 0u) << "bar";
  EXPECT_EQ(at(99, 300), 0u) << "bar";
  EXPECT_EQ(at(900, 300), 0u) << "bar";
  // Each pixel of the picture is 2.5 window pixels wide and 3 high.
  EXPECT_EQ(at(100, 0), 0xFFFFFFu);
  EXPECT_EQ(at(101, 2), 0xFFFFFFu);
  EXPECT_EQ(at(103, 3), 0u);
  EXPECT_EQ(at(899, 599), 0xFF0000u);
  EXPECT_EQ(at(898, 597), 0xFF0000u);
  EXPECT_EQ(at(897, 597), 0u);
  EXPECT_EQ(at(100 + 400, 300), 0x0000FFu);
  EXPECT_EQ(at(100 + 402, 302), 0x0000FFu);
}

Rgb PixelOf(const machine::ScreenImage& image, int x, int y) {
  return image.At(x, y);
}

TEST_F(WindowScreenTest, TheCursorBlinksAsAnUnderlineInTheCellsColour) {
  platform::BiosSetVideoMode(3);
  PutCell(3, 5, ' ', 0x0E);  // yellow on black
  machine::SetMemByte(machine::kBdaCursorPosition, 5);
  machine::SetMemByte(machine::kBdaCursorPosition + 1, 3);
  const Rgb yellow{255, 255, 85}, black{0, 0, 0};
  machine::ScreenImage on = machine::ShownScreen(0), off = machine::ShownScreen(8);
  int x = 5 * 8 + 3, y = 3 * 16;
  EXPECT_EQ(PixelOf(on, x, y + 14), yellow);
  EXPECT_EQ(PixelOf(on, x, y + 15), yellow);
  EXPECT_EQ(PixelOf(on, x, y + 13), black);
  EXPECT_EQ(PixelOf(off, x, y + 14), black);
  EXPECT_EQ(machine::ShownScreen(16), on) << "the cursor comes back after 16 frames";
}

TEST_F(WindowScreenTest, AHiddenCursorIsNotDrawn) {
  platform::BiosSetVideoMode(3);
  machine::SetMemByte(0x461, 0x20);  // cursor start line with the hide bit
  EXPECT_EQ(machine::ShownScreen(0), machine::RenderScreen());
}

TEST_F(WindowScreenTest, BlinkingCharactersShowFor16FramesOf32) {
  platform::BiosSetVideoMode(3);
  machine::SetMemByte(machine::kBdaCursorPosition + 1, 24);  // the cursor out of the way
  PutCell(0, 0, 'A', 0x8F);                                  // bright white, blinking, on black
  PutCell(0, 1, 'B', 0x0F);                                  // the same, not blinking
  auto lit_pixels = [](const machine::ScreenImage& image, int column) {
    int lit = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) lit += image.At(column * 8 + x, y) != Rgb{0, 0, 0};
    return lit;
  };
  machine::ScreenImage shown = machine::ShownScreen(8), hidden = machine::ShownScreen(24);
  EXPECT_GT(lit_pixels(shown, 0), 10);
  EXPECT_EQ(lit_pixels(hidden, 0), 0);
  EXPECT_EQ(lit_pixels(hidden, 1), lit_pixels(shown, 1)) << "only blinking characters blink";
}

TEST_F(WindowScreenTest, Mode13IsShownAsItIs) {
  platform::BiosSetVideoMode(0x13);
  for (uint32_t i = 0; i < 320 * 200; ++i) machine::SetMemByte(0xA0000 + i, uint8_t(i * 7));
  EXPECT_EQ(machine::ShownScreen(0), machine::RenderScreen());
  EXPECT_EQ(machine::ShownScreen(24), machine::RenderScreen());
}

}  // namespace
