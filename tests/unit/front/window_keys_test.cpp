// Keys typed into the window reach programs as the PC's BIOS gives them: scan code in the high
// byte, character in the low byte (0 for the extended keys), per the BIOS keyboard tables.
#include "machine/front/window_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using machine::BiosKeyForScancode;
using machine::KeyModifiers;

constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kShift{true, false, false};
constexpr KeyModifiers kCtrl{false, true, false};
constexpr KeyModifiers kAlt{false, false, true};

struct Case {
  SDL_Scancode key;
  KeyModifiers modifiers;
  uint16_t bios;
  const char* what;
};

TEST(WindowKeys, GiveTheBiosScanCodeAndCharacter) {
  const Case cases[] = {
      {SDL_SCANCODE_A, kPlain, 0x1E61, "a"},
      {SDL_SCANCODE_A, kShift, 0x1E41, "A"},
      {SDL_SCANCODE_A, kCtrl, 0x1E01, "Ctrl+A"},
      {SDL_SCANCODE_A, kAlt, 0x1E00, "Alt+A"},
      {SDL_SCANCODE_Q, kPlain, 0x1071, "q"},
      {SDL_SCANCODE_M, kPlain, 0x326D, "m"},
      {SDL_SCANCODE_Z, kPlain, 0x2C7A, "z"},
      {SDL_SCANCODE_1, kPlain, 0x0231, "1"},
      {SDL_SCANCODE_1, kShift, 0x0221, "!"},
      {SDL_SCANCODE_2, kPlain, 0x0332, "2 (the launcher's answer)"},
      {SDL_SCANCODE_0, kPlain, 0x0B30, "0"},
      {SDL_SCANCODE_0, kShift, 0x0B29, ")"},
      {SDL_SCANCODE_RETURN, kPlain, 0x1C0D, "Enter"},
      {SDL_SCANCODE_ESCAPE, kPlain, 0x011B, "Escape"},
      {SDL_SCANCODE_BACKSPACE, kPlain, 0x0E08, "Backspace"},
      {SDL_SCANCODE_TAB, kPlain, 0x0F09, "Tab"},
      {SDL_SCANCODE_TAB, kShift, 0x0F00, "Shift+Tab"},
      {SDL_SCANCODE_SPACE, kPlain, 0x3920, "Space"},
      {SDL_SCANCODE_MINUS, kPlain, 0x0C2D, "-"},
      {SDL_SCANCODE_EQUALS, kShift, 0x0D2B, "+"},
      {SDL_SCANCODE_LEFTBRACKET, kPlain, 0x1A5B, "["},
      {SDL_SCANCODE_SEMICOLON, kShift, 0x273A, ":"},
      {SDL_SCANCODE_APOSTROPHE, kPlain, 0x2827, "'"},
      {SDL_SCANCODE_GRAVE, kPlain, 0x2960, "`"},
      {SDL_SCANCODE_BACKSLASH, kPlain, 0x2B5C, "\\"},
      {SDL_SCANCODE_COMMA, kPlain, 0x332C, ","},
      {SDL_SCANCODE_PERIOD, kShift, 0x343E, ">"},
      {SDL_SCANCODE_SLASH, kShift, 0x353F, "?"},
      {SDL_SCANCODE_F1, kPlain, 0x3B00, "F1"},
      {SDL_SCANCODE_F10, kPlain, 0x4400, "F10"},
      {SDL_SCANCODE_F1, kShift, 0x5400, "Shift+F1"},
      {SDL_SCANCODE_F1, kCtrl, 0x5E00, "Ctrl+F1"},
      {SDL_SCANCODE_F1, kAlt, 0x6800, "Alt+F1"},
      {SDL_SCANCODE_F11, kPlain, 0x8500, "F11"},
      {SDL_SCANCODE_F12, kPlain, 0x8600, "F12"},
      {SDL_SCANCODE_UP, kPlain, 0x4800, "Up"},
      {SDL_SCANCODE_DOWN, kPlain, 0x5000, "Down"},
      {SDL_SCANCODE_LEFT, kPlain, 0x4B00, "Left"},
      {SDL_SCANCODE_RIGHT, kPlain, 0x4D00, "Right"},
      {SDL_SCANCODE_HOME, kPlain, 0x4700, "Home"},
      {SDL_SCANCODE_END, kPlain, 0x4F00, "End"},
      {SDL_SCANCODE_PAGEUP, kPlain, 0x4900, "Page Up"},
      {SDL_SCANCODE_PAGEDOWN, kPlain, 0x5100, "Page Down"},
      {SDL_SCANCODE_INSERT, kPlain, 0x5200, "Insert"},
      {SDL_SCANCODE_DELETE, kPlain, 0x5300, "Delete"},
      {SDL_SCANCODE_LEFT, kCtrl, 0x7300, "Ctrl+Left"},
      {SDL_SCANCODE_RIGHT, kCtrl, 0x7400, "Ctrl+Right"},
      {SDL_SCANCODE_HOME, kCtrl, 0x7700, "Ctrl+Home"},
      {SDL_SCANCODE_KP_ENTER, kPlain, 0x1C0D, "keypad Enter"},
      {SDL_SCANCODE_KP_5, kPlain, 0x4C35, "keypad 5"},
      {SDL_SCANCODE_KP_0, kPlain, 0x5230, "keypad 0"},
      {SDL_SCANCODE_KP_PLUS, kPlain, 0x4E2B, "keypad +"},
      {SDL_SCANCODE_KP_MINUS, kPlain, 0x4A2D, "keypad -"},
      {SDL_SCANCODE_KP_MULTIPLY, kPlain, 0x372A, "keypad *"},
      {SDL_SCANCODE_LSHIFT, kShift, 0, "Shift alone"},
      {SDL_SCANCODE_CAPSLOCK, kPlain, 0, "Caps Lock"},
  };
  for (const Case& c : cases) EXPECT_EQ(BiosKeyForScancode(c.key, c.modifiers), c.bios) << c.what;
}

}  // namespace
