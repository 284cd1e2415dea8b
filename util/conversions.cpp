#include "util/conversions.h"

#include "screen/fatal_error.h"

namespace util {
namespace {

const Str HexDigits = "0123456789ABCDEF";
constexpr int32_t HexBase = 16;
const Str Int2HexDigits = "0123456789ABCDEF";
constexpr uint8_t Int2HexBase = 16;

// 1-based position of the first occurrence of c in text, 0 when absent.
int Position(char c, const Str& text) {
  for (int i = 0; i < text.Length(); ++i)
    if (text[i] == c) return i + 1;
  return 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(UpCaseChar(uint8_t(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t HexToInt(const Str& text) {
  Str upper = UpperCase(text);
  // 32-bit arithmetic that wraps: the weight becomes 0 after eight digits.
  uint32_t total = 0;
  uint32_t weight = 1;
  for (int i = upper.Length() - 1; i >= 0; --i) {
    int32_t digit = Position(upper[i], HexDigits) - 1;
    total += uint32_t(digit) * weight;
    weight *= uint32_t(HexBase);
  }
  return int32_t(total);
}

Str Int2Hex(int32_t value) {
  if (value < 0) screen::FatalError("Int2Hex cannot handle ints below 0.");
  Str text;
  while (value > 0) {
    int d = int(uint32_t(value) % Int2HexBase);
    text = Str(&Int2HexDigits.CStr()[d], 1) + text;
    value /= Int2HexBase;
  }
  if (text.Empty()) text = "0";
  return text;
}

// Decimal or '$'-hexadecimal with optional blanks and sign in front and nothing behind; any other
// text, or a value beyond 32 bits, does not convert.
int32_t StrToInt(const Str& text) {
  int i = 0;
  int n = text.Length();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= n) return 0;
  if (text[i] == '$') {
    ++i;
    if (i >= n) return 0;
    uint32_t value = 0;
    for (; i < n; ++i) {
      int d = HexValue(text[i]);
      if (d < 0 || value > 0x0FFFFFFF) return 0;
      value = value << 4 | uint32_t(d);
    }
    return int32_t(negative ? 0u - value : value);
  }
  uint32_t limit = negative ? 2147483648u : 2147483647u;
  uint32_t value = 0;
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    uint32_t d = uint32_t(c - '0');
    if (value > (limit - d) / 10) return 0;
    value = value * 10 + d;
  }
  return int32_t(negative ? 0u - value : value);
}

Str IntToStr(int32_t value) {
  char digits[12];
  int count = 0;
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  Str text;
  if (value < 0) text.Append('-');
  while (count) text.Append(digits[--count]);
  return text;
}

uint8_t UpCaseChar(uint8_t c) {
  switch (c) {
    case 132: return 142;  // ä -> Ä in code page 437
    case 134: return 143;  // å -> Å
    case 148: return 153;  // ö -> Ö
  }
  return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
}

Str UpperCase(const Str& text) {
  Str result = text;
  for (int i = 0; i < result.Length(); ++i) result.SetChar(i, char(UpCaseChar(uint8_t(text[i]))));
  return result;
}

}  // namespace util
