// Fuzz target: the text and number conversions, against models and against each other.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/str.h"
#include "reference.h"
#include "util/conversions.h"

namespace {

constexpr const char* kTarget = "conversions";

[[noreturn]] void Fail(const std::string& what) {
  fuzz::Fail(kTarget, what);
}

std::string Text(const platform::Str& s) {
  return std::string(s.CStr(), size_t(s.Length()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = reference::Cut(std::string(reinterpret_cast<const char*>(data), size), 255);
  platform::Str str(text.data(), int(text.size()));
  if (Text(str) != text) Fail("the text does not survive a Str");

  if (util::HexToInt(str) != reference::HexToInt(text)) Fail("HexToInt of \"" + text + "\"");
  if (util::StrToInt(str) != reference::StrToInt(text)) Fail("StrToInt of \"" + text + "\"");
  if (Text(util::UpperCase(str)) != reference::UpperCase(text))
    Fail("UpperCase of \"" + text + "\"");
  for (uint8_t c : text)
    if (util::UpCaseChar(c) != reference::Upper(c)) Fail("UpCaseChar of " + std::to_string(c));

  int32_t value = 0;
  if (size) memcpy(&value, data, size < 4 ? size : 4);
  std::string decimal = Text(util::IntToStr(value));
  if (decimal != std::to_string(value)) Fail("IntToStr of " + std::to_string(value));
  if (util::StrToInt(decimal.c_str()) != value) Fail("StrToInt does not read IntToStr back");
  if (util::StrToInt(("$" + decimal).c_str()) != reference::StrToInt("$" + decimal))
    Fail("StrToInt of $" + decimal);

  int32_t positive = value & 0x7FFFFFFF;  // a negative value ends the run, by design
  char hex[16];
  snprintf(hex, sizeof hex, "%X", unsigned(positive));
  std::string hex_text = Text(util::Int2Hex(positive));
  if (hex_text != hex) Fail("Int2Hex of " + std::to_string(positive));
  if (util::HexToInt(hex_text.c_str()) != positive) Fail("HexToInt does not read Int2Hex back");
  if (util::StrToInt(("$" + hex_text).c_str()) != positive)
    Fail("StrToInt does not read $hex back");
  return 0;
}
