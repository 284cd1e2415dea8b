#pragma once
// The settings of the screen's front ends (read through machine/run_settings.h):
//   VPC_SCREEN=window | terminal | off      where the screen is shown (unset: chosen by the run)
//   VPC_SCREEN_PNG=FILE                     a picture of the final screen, in any run
//   VPC_WINDOW_KEEP=1                       the window stays on the final screen until a key
#include <string>

namespace machine {

enum class ScreenSetting { kUnset, kWindow, kTerminal, kOff };

ScreenSetting ScreenSettingFromEnvironment();
// Whether the host has a display a window can open on (X11 or Wayland).
bool DisplayAvailable();
bool KeepWindowAfterRun();
// The file the final screen's picture goes to; "" when none is asked for.
std::string FinalPicturePath();
// Writes the final screen's picture where VPC_SCREEN_PNG says (nothing when it is unset); a
// failure is reported, not fatal.
void WriteFinalPicture();

}  // namespace machine
