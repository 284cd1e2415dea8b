#include "screen/keyboard.h"

#include "platform/console.h"
#include "platform/interrupts.h"

namespace screen {

bool KeyboardHooked = false;
platform::FarPtr SavedInt9 = 0;

namespace {

constexpr uint8_t kFirstExtendedCode = 155;

struct ScanCode {
  uint8_t scan;
  uint8_t code;
};
// Shift+Tab, then Alt+A to Alt+Z in alphabetical order.
constexpr ScanCode kExplicitKeys[] = {
    {15, 155}, {30, 156}, {48, 157}, {46, 158}, {32, 159}, {18, 160}, {33, 161},
    {34, 162}, {35, 163}, {23, 164}, {36, 165}, {37, 166}, {38, 167}, {50, 168},
    {49, 169}, {24, 170}, {25, 171}, {16, 172}, {19, 173}, {31, 174}, {20, 175},
    {22, 176}, {47, 177}, {17, 178}, {45, 179}, {21, 180}, {44, 181},
};

// The code of an extended key, or 0 for a key the system has no code for.
uint8_t TranslateScanCode(uint8_t scan) {
  for (const ScanCode& key : kExplicitKeys)
    if (key.scan == scan) return key.code;
  if (scan >= 59 && scan <= 132) return uint8_t(scan + 123);
  return 0;
}

}  // namespace

void StartKeyboard() {
  KeyboardHooked = false;
}

uint8_t ReadKeyCode() {
  for (;;) {
    uint8_t c = platform::ReadChar();
    if (c >= kFirstExtendedCode)
      continue;  // typed codes in that range would pass for extended keys
    if (c != 0) return c;
    uint8_t code = TranslateScanCode(platform::ReadChar());
    if (code != 0) return code;
  }
}

void FlushKeyboard() {
  while (platform::KeyPressed()) platform::ReadChar();
}

void ReleaseKeyboard() {
  if (!KeyboardHooked) return;
  KeyboardHooked = false;
  platform::SetVector(9, SavedInt9);
  FlushKeyboard();
}

}  // namespace screen
