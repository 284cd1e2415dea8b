#include "screen/fatal_error.h"

#include "platform/console.h"
#include "platform/runtime.h"
#include "screen/display.h"
#include "screen/keyboard.h"
#include "screen/palette.h"

namespace screen {
namespace {

constexpr const char* kFatalTitles[9] = {
    "Congratulations", "Error", "Fatal sucker", "Ooops", "You-know-what", "Hehe",
    "Sucker",          "Hrmpf", "Yaahoooo",
};
constexpr int8_t kFadeSpeed = 7;
constexpr uint8_t kFadeToBlack = 0;
constexpr uint8_t kColourTextMode = 3;
constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kBlack = 0;

}  // namespace

void FatalError(const platform::Str& message) {
  platform::Str text = message;
  FadeOut(kFadeSpeed, kFadeToBlack);
  SetVideoMode(kColourTextMode);
  Palette standard;
  GetPalette(standard, 0, 255);
  FillPalette(0);  // the text is written unseen and faded in afterwards
  platform::TextColor(kCyan);
  platform::TextBackground(kBlack);
  platform::ConsoleWrite(kFatalTitles[platform::Random(9)]);
  platform::ConsoleWrite(" : ");
  platform::TextColor(kLightCyan);
  platform::ConsoleWrite(text);
  platform::ConsoleWriteLine();
  platform::TextColor(kLightGrey);
  platform::ConsoleWriteLine();
  FadeIn(standard, kFadeSpeed, kFadeToBlack);
  if (KeyboardHooked) ReleaseKeyboard();
  // The normal end: the exit procedures run in reverse order of installation, so the sync relay
  // and then the player take their timer handlers off before the process is gone.
  platform::Exit(0);
}

}  // namespace screen
