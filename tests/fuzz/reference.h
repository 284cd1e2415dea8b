#pragma once
// Plain std::string models of the conversions, the command-line handshake and the path split,
// written from their descriptions independently of the system code, so that a fuzz target can
// compare the two on any input.
#include <cstdint>
#include <string>

namespace reference {

inline constexpr size_t kMaxStr = 255;

inline std::string Cut(const std::string& text, size_t length) {
  return text.size() > length ? text.substr(0, length) : text;
}

// Code page 437: a-z and the three letters ä, å, ö have capitals.
inline uint8_t Upper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
  if (c == 132) return 142;
  if (c == 134) return 143;
  if (c == 148) return 153;
  return c;
}

inline std::string UpperCase(std::string text) {
  for (char& c : text) c = char(Upper(uint8_t(c)));
  return text;
}

// Each character is worth its place in "0123456789ABCDEF" minus one (so -1 when it is absent),
// times 16 to the power of its distance from the end, modulo 2^32.
inline int32_t HexToInt(const std::string& text) {
  const std::string digits = "0123456789ABCDEF";
  uint64_t total = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    size_t place = digits.find(char(Upper(uint8_t(text[text.size() - 1 - k]))));
    int64_t digit = place == std::string::npos ? -1 : int64_t(place);
    if (k >= 8) continue;  // 16^8 is 0 modulo 2^32
    total += uint64_t(digit) << (4 * k);
  }
  return int32_t(uint32_t(total));
}

// Blanks, an optional sign, then decimal digits or '$' and hex digits, nothing behind; the
// decimal value must fit a signed 32-bit number, the hex value 32 bits. Anything else gives 0.
inline int32_t StrToInt(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return 0;
  uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && Upper(uint8_t(c)) >= 'A' && Upper(uint8_t(c)) <= 'F')
      digit = Upper(uint8_t(c)) - 'A' + 10;
    if (digit < 0) return 0;
    value = value * (hex ? 16 : 10) + uint64_t(digit);
    if (value > limit) return 0;
  }
  return int32_t(uint32_t(negative ? 0 - value : value));
}

struct PathParts {
  std::string dir, name, ext;
};

// Directory: up to the last '\' or ':' (67 at most); name: what follows, up to the first dot (8 at
// most); extension: from that dot (4 at most). All upper-cased.
inline PathParts SplitPath(const std::string& path) {
  size_t separator = path.find_last_of("\\:");
  size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  size_t dot = path.find('.', name_start);
  if (dot == std::string::npos) dot = path.size();
  return PathParts{UpperCase(Cut(path.substr(0, name_start), 67)),
                   UpperCase(Cut(path.substr(name_start, dot - name_start), 8)),
                   UpperCase(Cut(path.substr(dot), 4))};
}

}  // namespace reference
