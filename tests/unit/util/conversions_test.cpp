#include "util/conversions.h"

#include <gtest/gtest.h>

#include "../host_test_support.h"

using platform::Str;
using test_support::MachineTest;

namespace {

struct HexCase {
  const char* text;
  int32_t value;
};

TEST(HexToInt, ConvertsWithoutValidation) {
  const HexCase cases[] = {{"2", 2},   {"1F", 31}, {"ff", 255},      {"G", -1},
                           {"1G", 15}, {"", 0},    {"FFFFFFFF", -1}, {"100000000", 0}};
  for (const HexCase& c : cases) EXPECT_EQ(util::HexToInt(c.text), c.value) << c.text;
}

TEST(Int2Hex, WritesUpperCaseDigitsWithoutLeadingZeros) {
  const HexCase cases[] = {{"0", 0}, {"FF", 255}, {"1000", 4096}, {"7FFFFFFF", 2147483647}};
  for (const HexCase& c : cases) EXPECT_EQ(util::Int2Hex(c.value), Str(c.text)) << c.text;
}

using Int2HexFatal = MachineTest;
TEST_F(Int2HexFatal, NegativeValueEndsTheRunWithExitCodeZero) {
  try {
    util::Int2Hex(-1);
    FAIL() << "Int2Hex returned";
  } catch (const platform::host::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  bool found = false;
  for (int row = 0; row < 25; ++row)
    if (test_support::ScreenRow(row).find("Int2Hex cannot handle ints below 0.") !=
        std::string::npos)
      found = true;
  EXPECT_TRUE(found);
}

TEST(StrToInt, ConvertsLikeTheRunTimeLibrary) {
  const HexCase cases[] = {{"536870912", 536870912},
                           {"-1879048192", -1879048192},
                           {"  42", 42},
                           {"$1F", 31},
                           {"$ff", 255},
                           {"+7", 7},
                           {"-2147483648", INT32_MIN},
                           {"$FFFFFFFF", -1},
                           {"", 0},
                           {"42 ", 0},
                           {"abc", 0},
                           {"2147483648", 0},
                           {"$100000000", 0},
                           // More than 32 bits is an error, not the low 32 bits of the value.
                           {"$100000001", 0},
                           {"$1FFFFFFFF", 0},
                           {"$00000000FF", 255},  // leading zeros need no bits
                           {"-", 0},
                           {"$", 0},
                           {"4x2", 0}};
  for (const HexCase& c : cases) EXPECT_EQ(util::StrToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntToStr, WritesSignAndDigitsOnly) {
  const HexCase cases[] = {{"-1", -1},
                           {"536870912", 536870912},
                           {"0", 0},
                           {"-2147483648", INT32_MIN},
                           {"-1879048192", -1879048192}};
  for (const HexCase& c : cases) EXPECT_EQ(util::IntToStr(c.value), Str(c.text)) << c.text;
}

// a..z and the three code page 437 letters with a capital in the upper half; all else stays.
TEST(UpCaseChar, MapsEveryCode) {
  for (int c = 0; c < 256; ++c) {
    int expected = c;
    if (c >= 'a' && c <= 'z') expected = c - 32;
    if (c == 132) expected = 142;  // ä Ä
    if (c == 134) expected = 143;  // å Å
    if (c == 148) expected = 153;  // ö Ö
    EXPECT_EQ(int(util::UpCaseChar(uint8_t(c))), expected) << "code " << c;
  }
}

TEST(UpperCase, KnowsThreeCodePage437Letters) {
  const char input[] = {char(132), char(134), char(148), 'a', 'z', char(130), char(129), '1', 0};
  const char expected[] = {char(142), char(143), char(153), 'A', 'Z', char(130), char(129), '1', 0};
  EXPECT_EQ(util::UpperCase(input), Str(expected));
  EXPECT_EQ(util::UpperCase("").Length(), 0);
}

}  // namespace
