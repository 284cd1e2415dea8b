#pragma once
// Running FatalError (or anything that ends in it) in a test, and reading what it left on screen.
#include <functional>
#include <string>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "platform/console.h"
#include "platform/host/host.h"
#include "platform/str.h"

namespace test_support {

inline const char* const kFatalTitles[9] = {
    "Congratulations", "Error", "Fatal sucker", "Ooops", "You-know-what", "Hehe",
    "Sucker",          "Hrmpf", "Yaahoooo",
};

// Runs `action`, which must end the program; returns its exit code (-1 when it returned).
inline int RunToEnd(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::host::ProgramEnded& end) {
    return end.code;
  }
  return -1;
}

inline uint8_t Character(int row, int column) {
  return machine::MemByte(0xB8000 + (row * 80 + column) * 2);
}
inline uint8_t Attribute(int row, int column) {
  return machine::MemByte(0xB8000 + (row * 80 + column) * 2 + 1);
}

// The text of rows first..last as one line (a wrapped line reads whole), trailing blanks dropped.
inline std::string ScreenText(int first, int last) {
  std::string text;
  for (int r = first; r <= last; ++r)
    for (int c = 0; c < 80; ++c) text += char(Character(r, c));
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

struct FatalLine {
  std::string title;
  std::string message;
};

// Splits the error line at the first " : " after one of the nine titles.
inline FatalLine ReadFatalLine(int rows = 4) {
  std::string text = ScreenText(0, rows - 1);
  for (const char* title : kFatalTitles) {
    std::string head = std::string(title) + " :";
    if (text.rfind(head, 0) == 0 && (text.size() == head.size() || text[head.size()] == ' ')) {
      return FatalLine{title, text.size() > head.size() + 1 ? text.substr(head.size() + 1) : ""};
    }
  }
  return FatalLine{"", text};
}

}  // namespace test_support
