// DOSTEST checks: conversions, the system code compiled for real mode.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

void CheckConversions() {
  struct HexCase {
    const char* text;
    int32_t value;
  };
  static const HexCase kHex[] = {{"2", 2},   {"1F", 31}, {"ff", 255},      {"G", -1},
                                 {"1G", 15}, {"", 0},    {"FFFFFFFF", -1}, {"100000000", 0}};
  for (const HexCase& c : kHex)
    CheckEqual(util::HexToInt(c.text), c.value, Str("HexToInt ") + c.text);

  struct DecimalCase {
    const char* text;
    int32_t value;
  };
  static const DecimalCase kDecimal[] = {{"536870912", 536870912},
                                         {"-1879048192", -1879048192},
                                         {"  42", 42},
                                         {"$1F", 31},
                                         {"", 0},
                                         {"42 ", 0},
                                         {"abc", 0},
                                         {"2147483648", 0}};
  for (const DecimalCase& c : kDecimal)
    CheckEqual(util::StrToInt(c.text), c.value, Str("StrToInt ") + c.text);

  CheckText(util::IntToStr(-1), "-1", "IntToStr -1");
  CheckText(util::IntToStr(536870912), "536870912", "IntToStr 536870912");
  CheckText(util::IntToStr(-2147483647 - 1), "-2147483648", "IntToStr min");
  CheckText(util::Int2Hex(0), "0", "Int2Hex 0");
  CheckText(util::Int2Hex(4096), "1000", "Int2Hex 4096");
  CheckText(util::Int2Hex(2147483647), "7FFFFFFF", "Int2Hex max");
  CheckText(util::UpperCase("a\x84\x86\x94z\x82\x81"), "A\x8E\x8F\x99Z\x82\x81", "UpperCase cp437");
}

}  // namespace
