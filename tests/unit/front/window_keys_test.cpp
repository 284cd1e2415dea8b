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

// The letters by the rows of the keyboard (scan codes run along each row), in each form: the
// letter, the capital, the control code (Ctrl+A = 01h .. Ctrl+Z = 1Ah) and Alt (no character).
TEST(WindowKeys, EveryLetterInEachForm) {
  const struct {
    const char* letters;
    uint8_t first_scan;
  } rows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
  int letters = 0;
  for (const auto& row : rows) {
    for (int i = 0; row.letters[i]; ++i, ++letters) {
      const char letter = row.letters[i];
      const auto key = SDL_Scancode(SDL_SCANCODE_A + (letter - 'a'));
      const uint16_t scan = uint16_t((row.first_scan + i) << 8);
      EXPECT_EQ(BiosKeyForScancode(key, kPlain), scan | uint8_t(letter)) << letter;
      EXPECT_EQ(BiosKeyForScancode(key, kShift), scan | uint8_t(letter - 'a' + 'A')) << letter;
      EXPECT_EQ(BiosKeyForScancode(key, kCtrl), scan | uint8_t(letter - 'a' + 1)) << letter;
      EXPECT_EQ(BiosKeyForScancode(key, kAlt), scan) << letter;
    }
  }
  EXPECT_EQ(letters, 26);
}

// F1..F10 and the later F11 and F12, plain, with Shift, Ctrl and Alt: no character.
TEST(WindowKeys, FunctionKeysInEachForm) {
  const struct {
    SDL_Scancode key;
    uint8_t plain, shift, ctrl, alt;
  } keys[] = {
      {SDL_SCANCODE_F1, 0x3B, 0x54, 0x5E, 0x68},  {SDL_SCANCODE_F2, 0x3C, 0x55, 0x5F, 0x69},
      {SDL_SCANCODE_F3, 0x3D, 0x56, 0x60, 0x6A},  {SDL_SCANCODE_F4, 0x3E, 0x57, 0x61, 0x6B},
      {SDL_SCANCODE_F5, 0x3F, 0x58, 0x62, 0x6C},  {SDL_SCANCODE_F6, 0x40, 0x59, 0x63, 0x6D},
      {SDL_SCANCODE_F7, 0x41, 0x5A, 0x64, 0x6E},  {SDL_SCANCODE_F8, 0x42, 0x5B, 0x65, 0x6F},
      {SDL_SCANCODE_F9, 0x43, 0x5C, 0x66, 0x70},  {SDL_SCANCODE_F10, 0x44, 0x5D, 0x67, 0x71},
      {SDL_SCANCODE_F11, 0x85, 0x87, 0x89, 0x8B}, {SDL_SCANCODE_F12, 0x86, 0x88, 0x8A, 0x8C},
  };
  for (const auto& k : keys) {
    const char* name = SDL_GetScancodeName(k.key);
    EXPECT_EQ(BiosKeyForScancode(k.key, kPlain), k.plain << 8) << name;
    EXPECT_EQ(BiosKeyForScancode(k.key, kShift), k.shift << 8) << "Shift+" << name;
    EXPECT_EQ(BiosKeyForScancode(k.key, kCtrl), k.ctrl << 8) << "Ctrl+" << name;
    EXPECT_EQ(BiosKeyForScancode(k.key, kAlt), k.alt << 8) << "Alt+" << name;
  }
}

TEST(WindowKeys, DigitsPunctuationGreyKeysWithCtrlAndTheKeypadWithNumLock) {
  const Case cases[] = {
      // The digit row: shifted as on a US keyboard; with Alt, 78h..81h and no character.
      {SDL_SCANCODE_3, kShift, 0x0423, "#"},
      {SDL_SCANCODE_6, kShift, 0x075E, "^"},
      {SDL_SCANCODE_9, kPlain, 0x0A39, "9"},
      {SDL_SCANCODE_1, kAlt, 0x7800, "Alt+1"},
      {SDL_SCANCODE_5, kAlt, 0x7C00, "Alt+5"},
      {SDL_SCANCODE_9, kAlt, 0x8000, "Alt+9"},
      {SDL_SCANCODE_0, kAlt, 0x8100, "Alt+0"},
      // Punctuation in its other form.
      {SDL_SCANCODE_MINUS, kShift, 0x0C5F, "_"},
      {SDL_SCANCODE_EQUALS, kPlain, 0x0D3D, "="},
      {SDL_SCANCODE_LEFTBRACKET, kShift, 0x1A7B, "{"},
      {SDL_SCANCODE_RIGHTBRACKET, kPlain, 0x1B5D, "]"},
      {SDL_SCANCODE_RIGHTBRACKET, kShift, 0x1B7D, "}"},
      {SDL_SCANCODE_SEMICOLON, kPlain, 0x273B, ";"},
      {SDL_SCANCODE_APOSTROPHE, kShift, 0x2822, "\""},
      {SDL_SCANCODE_GRAVE, kShift, 0x297E, "~"},
      {SDL_SCANCODE_BACKSLASH, kShift, 0x2B7C, "|"},
      {SDL_SCANCODE_COMMA, kShift, 0x333C, "<"},
      {SDL_SCANCODE_PERIOD, kPlain, 0x342E, "."},
      {SDL_SCANCODE_SLASH, kPlain, 0x352F, "/"},
      {SDL_SCANCODE_SPACE, kShift, 0x3920, "Shift+Space"},
      {SDL_SCANCODE_RETURN, kShift, 0x1C0D, "Shift+Enter"},
      // The grey editing and cursor keys with Ctrl.
      {SDL_SCANCODE_INSERT, kCtrl, 0x9200, "Ctrl+Insert"},
      {SDL_SCANCODE_DELETE, kCtrl, 0x9300, "Ctrl+Delete"},
      {SDL_SCANCODE_END, kCtrl, 0x7500, "Ctrl+End"},
      {SDL_SCANCODE_PAGEUP, kCtrl, 0x8400, "Ctrl+Page Up"},
      {SDL_SCANCODE_PAGEDOWN, kCtrl, 0x7600, "Ctrl+Page Down"},
      {SDL_SCANCODE_UP, kCtrl, 0x8D00, "Ctrl+Up"},
      {SDL_SCANCODE_DOWN, kCtrl, 0x9100, "Ctrl+Down"},
      // The keypad as a PC starts, Num Lock on: digits with the keypad's own scan codes.
      {SDL_SCANCODE_KP_1, kPlain, 0x4F31, "keypad 1"},
      {SDL_SCANCODE_KP_2, kPlain, 0x5032, "keypad 2"},
      {SDL_SCANCODE_KP_3, kPlain, 0x5133, "keypad 3"},
      {SDL_SCANCODE_KP_4, kPlain, 0x4B34, "keypad 4"},
      {SDL_SCANCODE_KP_6, kPlain, 0x4D36, "keypad 6"},
      {SDL_SCANCODE_KP_7, kPlain, 0x4737, "keypad 7"},
      {SDL_SCANCODE_KP_8, kPlain, 0x4838, "keypad 8"},
      {SDL_SCANCODE_KP_9, kPlain, 0x4939, "keypad 9"},
      {SDL_SCANCODE_KP_PERIOD, kPlain, 0x532E, "keypad ."},
      {SDL_SCANCODE_KP_DIVIDE, kPlain, 0x352F, "keypad /"},
  };
  for (const Case& c : cases) EXPECT_EQ(BiosKeyForScancode(c.key, c.modifiers), c.bios) << c.what;
}

}  // namespace
