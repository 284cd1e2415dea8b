#pragma once
// Str: a length-prefixed string of at most 255 characters. Concatenation cuts at 255.
// The text is always followed by a zero byte, so it can be handed to DOS as a path.
#include <cstdint>

namespace platform {

class Str {
 public:
  static constexpr int kMaxLength = 255;

  constexpr Str() : length_(0), text_{} {}
  constexpr Str(const char* text) : length_(0), text_{} {
    Append(text);
  }  // NOLINT: literals convert
  constexpr Str(const char* text, int length) : length_(0), text_{} { Append(text, length); }

  constexpr int Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  // 0-based access; reading past the end gives 0.
  constexpr char operator[](int i) const { return i >= 0 && i < length_ ? text_[i] : 0; }
  constexpr const char* CStr() const { return text_; }

  constexpr void SetChar(int i, char c) {
    if (i >= 0 && i < length_) text_[i] = c;
  }
  constexpr Str& Append(const char* text, int length) {
    for (int i = 0; i < length && length_ < kMaxLength; ++i) text_[length_++] = text[i];
    text_[length_] = 0;
    return *this;
  }
  constexpr Str& Append(const char* text) {
    for (; *text && length_ < kMaxLength; ++text) text_[length_++] = *text;
    text_[length_] = 0;
    return *this;
  }
  constexpr Str& Append(const Str& other) { return Append(other.text_, other.length_); }
  constexpr Str& Append(char c) { return Append(&c, 1); }
  // The first `count` characters from 0-based `start` (clipped to the text).
  constexpr Str Sub(int start, int count) const {
    Str result;
    if (start < 0) start = 0;
    for (int i = start; i < length_ && i < start + count; ++i) result.Append(text_[i]);
    return result;
  }

  friend constexpr bool operator==(const Str& a, const Str& b) {
    if (a.length_ != b.length_) return false;
    for (int i = 0; i < a.length_; ++i)
      if (a.text_[i] != b.text_[i]) return false;
    return true;
  }
  friend constexpr Str operator+(Str a, const Str& b) { return a.Append(b); }

 private:
  uint8_t length_;
  char text_[kMaxLength + 1];
};

}  // namespace platform
