#include "machine/front/front_settings.h"

#include <cstdlib>

#include "machine/machine.h"
#include "machine/restart.h"
#include "machine/run_settings.h"
#include "machine/screen_image.h"

namespace machine {

ScreenSetting ScreenSettingFromEnvironment() {
  const std::string value = Setting("VPC_SCREEN");
  if (value == "window") return ScreenSetting::kWindow;
  if (value == "terminal") return ScreenSetting::kTerminal;
  if (value == "off") return ScreenSetting::kOff;
  return ScreenSetting::kUnset;
}

bool DisplayAvailable() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

bool KeepWindowAfterRun() {
  // A run started over at another moment has not ended: its window closes for the new one.
  return Setting("VPC_WINDOW_KEEP") == "1" && !RestartAsked();
}

std::string FinalPicturePath() {
  return Setting("VPC_SCREEN_PNG");
}

void WriteFinalPicture() {
  const std::string path = FinalPicturePath();
  if (!path.empty() && !WriteScreenPng(path)) Report("cannot write " + path);
}

}  // namespace machine
