#pragma once
// Text and number conversions shared by the system.
#include <cstdint>

#include "platform/str.h"

namespace util {

using platform::Str;

int32_t HexToInt(const Str& text);
Str Int2Hex(int32_t value);  // ends the run through FatalError for a negative value
int32_t StrToInt(const Str& text);  // 0 when the text does not convert
Str IntToStr(int32_t value);
uint8_t UpCaseChar(uint8_t c);
Str UpperCase(const Str& text);

}  // namespace util
