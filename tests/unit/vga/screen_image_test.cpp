// Pictures of the virtual screen: rendering through the DAC, our PNG encoder read back by libpng.
#include "machine/screen_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>

#include "../host_test_support.h"
#include "../screen/fatal_screen.h"
#include "machine/text_font.h"
#include "platform/bios.h"
#include "screen/fatal_error.h"
#include "tools/png_reader/png_reader.h"

namespace {

using machine::Rgb;
using test_support::PutCell;

class ScreenImageTest : public test_support::MachineTest {
 protected:
  static Rgb Level(uint8_t r, uint8_t g, uint8_t b) {
    return Rgb{machine::Level8(r), machine::Level8(g), machine::Level8(b)};
  }
  // Every pixel of a cell is the foreground where the font has ink, else the background.
  static void ExpectCell(const machine::ScreenImage& image, int row, int column, uint8_t character,
                         Rgb fg, Rgb bg) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        bool ink = machine::GlyphRow(character, y) & (0x80 >> x);
        ASSERT_EQ(image.At(column * 8 + x, row * 16 + y), ink ? fg : bg)
            << "cell " << row << "," << column << " pixel " << x << "," << y;
      }
  }
};

TEST_F(ScreenImageTest, FontDrawsEveryPrintableCharacterDifferently) {
  std::set<std::vector<uint8_t>> seen;
  for (int c = 32; c < 127; ++c) {
    std::vector<uint8_t> rows;
    int ink = 0;
    for (int y = 0; y < 16; ++y) {
      rows.push_back(machine::GlyphRow(uint8_t(c), y));
      ink += __builtin_popcount(rows.back());
    }
    EXPECT_EQ(ink == 0, c == ' ') << "character " << char(c);
    EXPECT_TRUE(seen.insert(rows).second) << "character " << char(c) << " looks like another";
  }
}

TEST_F(ScreenImageTest, TextCellsShowTheirAttributesThroughTheAttributeControllerAndDac) {
  PutCell(0, 0, 'A', 0x1E);    // yellow on blue
  PutCell(24, 79, 'z', 0x06);  // brown: attribute colour 6 is DAC entry 14h
  PutCell(3, 5, 0xC9, 0xF0);   // blink bit set: shown steady, background light grey
  auto image = machine::RenderScreen();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  ExpectCell(image, 0, 0, 'A', Level(63, 63, 21), Level(0, 0, 42));
  ExpectCell(image, 24, 79, 'z', Level(42, 21, 0), Level(0, 0, 0));
  ExpectCell(image, 3, 5, 0xC9, Level(0, 0, 0), Level(42, 42, 42));
  ExpectCell(image, 1, 0, ' ', Level(42, 42, 42), Level(0, 0, 0));
}

TEST_F(ScreenImageTest, TextColoursFollowTheDacAsItIsNow) {
  PutCell(0, 0, '#', 0x07);
  machine::Vga().dac[7][0] = 10;
  machine::Vga().dac[7][1] = 20;
  machine::Vga().dac[7][2] = 30;
  ExpectCell(machine::RenderScreen(), 0, 0, '#', Level(10, 20, 30), Level(0, 0, 0));
}

TEST_F(ScreenImageTest, Mode13PixelsAreDacEntries) {
  platform::BiosSetVideoMode(0x13);
  machine::Memory()[0xA0000] = 40;                    // red
  machine::Memory()[0xA0000 + 199 * 320 + 319] = 31;  // white
  machine::Memory()[0xA0000 + 320 + 2] = 1;           // blue
  auto image = machine::RenderScreen();
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(image.At(0, 0), Level(63, 0, 0));
  EXPECT_EQ(image.At(319, 199), Level(63, 63, 63));
  EXPECT_EQ(image.At(2, 1), Level(0, 0, 42));
  EXPECT_EQ(image.At(1, 0), Level(0, 0, 0));
}

machine::ScreenImage Picture(int width, int height, uint32_t seed, int run) {
  machine::ScreenImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  std::mt19937 random(seed);
  for (size_t i = 0; i < image.rgb.size(); ++i)
    image.rgb[i] = uint8_t(run ? (i / run) * 37 : random());
  return image;
}

TEST_F(ScreenImageTest, PngReadsBackExactlyWithLibpng) {
  platform::BiosSetVideoMode(0x13);
  for (int i = 0; i < 64000; ++i) machine::Memory()[0xA0000 + i] = uint8_t((i % 320) ^ (i / 320));
  const machine::ScreenImage cases[] = {
      machine::RenderScreen(),
      Picture(640, 400, 0, 0),  // noise: almost nothing to match
      Picture(300, 7, 0, 700),  // long runs, longer than one match
      Picture(1, 1, 5, 0),
  };
  for (const auto& image : cases) {
    auto png = machine::EncodePng(image);
    auto decoded = png_reader::DecodePng(png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, image.width);
    EXPECT_EQ(decoded.height, image.height);
    EXPECT_TRUE(decoded.rgb == image.rgb) << image.width << "x" << image.height;
  }
}

TEST_F(ScreenImageTest, PngOfATextScreenIsSmall) {
  for (int c = 0; c < 80; ++c) PutCell(0, c, uint8_t('A' + c % 26), 0x0B);
  auto png = machine::EncodePng(machine::RenderScreen());
  EXPECT_LT(png.size(), 40000u) << "640 x 400 RGB is 768000 bytes before compression";
}

TEST_F(ScreenImageTest, PngOfTheFatalErrorScreenShowsTheMessageAsAPersonWouldSeeIt) {
  platform::ConsoleStart();
  const std::string message = "Cannot find file(rua-tem.mod).";
  ASSERT_EQ(test_support::RunToEnd([&] { screen::FatalError(message.c_str()); }), 0);
  std::string path = testing::TempDir() + "fatal-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(machine::WriteScreenPng(path));
  auto picture = png_reader::ReadPng(path);
  unlink(path.c_str());
  ASSERT_TRUE(picture.ok) << picture.error;
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &picture.rgb[(size_t(y) * 640 + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  };
  // Faded in one level short: cyan (0,42,42) shows as (0,41,41), light cyan (21,63,63) as
  // (20,62,62).
  const Rgb cyan = Level(0, 41, 41), light_cyan = Level(20, 62, 62), black = Level(0, 0, 0);
  std::string title = test_support::ReadFatalLine().title;
  std::string line = title + " : " + message;
  for (size_t column = 0; column < line.size(); ++column) {
    Rgb ink = column < title.size() + 3 ? cyan : light_cyan;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        bool lit = machine::GlyphRow(uint8_t(line[column]), y) & (0x80 >> x);
        ASSERT_EQ(pixel(int(column) * 8 + x, y), lit ? ink : black)
            << "'" << line[column] << "' at " << column;
      }
  }
  for (int y = 16; y < 400; ++y)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(pixel(x, y), black) << "below the message, " << x << "," << y;
}

}  // namespace
