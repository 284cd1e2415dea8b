// The window's own keys: Ctrl with Right, Left or Home asks for a jump (to the next, previous or
// first part) instead of reaching the programs; every other key, and those with Alt or Shift too,
// goes to the programs. The title says where the run is after "virtual PC".
#include "machine/front/window_place.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using machine::KeyModifiers;
using machine::WindowJump;

constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kCtrl{false, true, false};
constexpr KeyModifiers kCtrlShift{true, true, false};
constexpr KeyModifiers kCtrlAlt{false, true, true};

TEST(WindowPlace, CtrlWithRightLeftOrHomeIsAJump) {
  struct Case {
    SDL_Scancode key;
    KeyModifiers modifiers;
    WindowJump jump;
    const char* what;
  };
  const Case cases[] = {
      {SDL_SCANCODE_RIGHT, kCtrl, WindowJump::kNextPart, "Ctrl+Right"},
      {SDL_SCANCODE_LEFT, kCtrl, WindowJump::kPreviousPart, "Ctrl+Left"},
      {SDL_SCANCODE_HOME, kCtrl, WindowJump::kFirstPart, "Ctrl+Home"},
      {SDL_SCANCODE_RIGHT, kPlain, WindowJump::kNone, "Right"},
      {SDL_SCANCODE_HOME, kPlain, WindowJump::kNone, "Home"},
      {SDL_SCANCODE_RIGHT, kCtrlShift, WindowJump::kNone, "Ctrl+Shift+Right"},
      {SDL_SCANCODE_LEFT, kCtrlAlt, WindowJump::kNone, "Ctrl+Alt+Left"},
      {SDL_SCANCODE_END, kCtrl, WindowJump::kNone, "Ctrl+End"},
      {SDL_SCANCODE_UP, kCtrl, WindowJump::kNone, "Ctrl+Up"},
      {SDL_SCANCODE_A, kCtrl, WindowJump::kNone, "Ctrl+A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(machine::WindowJumpForKey(c.key, c.modifiers), c.jump) << c.what;
}

TEST(WindowPlace, AJumpIsTakenOnce) {
  EXPECT_EQ(machine::TakeWindowJump(), WindowJump::kNone);
  machine::AskWindowJump(WindowJump::kPreviousPart);
  EXPECT_EQ(machine::TakeWindowJump(), WindowJump::kPreviousPart);
  EXPECT_EQ(machine::TakeWindowJump(), WindowJump::kNone);
}

TEST(WindowPlace, TheTitleSaysThePlaceAfterTheWindowsName) {
  std::string title;
  machine::SetWindowPlace("4 Fire 1:23 order 12 row 34");
  ASSERT_TRUE(machine::TakeWindowTitle(title));
  EXPECT_EQ(title, "virtual PC - 4 Fire 1:23 order 12 row 34");
  EXPECT_FALSE(machine::TakeWindowTitle(title)) << "a title with no change shown again";
}

}  // namespace
