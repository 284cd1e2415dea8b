#include "machine/front/front_settings.h"

#include <cstdlib>

#include "machine/machine.h"
#include "machine/screen_image.h"

namespace machine {

ScreenSetting ScreenSettingFromEnvironment() {
  const char* setting = getenv("VPC_SCREEN");
  const std::string value = setting ? setting : "";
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
  const char* keep = getenv("VPC_WINDOW_KEEP");
  return keep && std::string(keep) == "1";
}

std::string FinalPicturePath() {
  const char* path = getenv("VPC_SCREEN_PNG");
  return path ? path : "";
}

void WriteFinalPicture() {
  const std::string path = FinalPicturePath();
  if (!path.empty() && !WriteScreenPng(path)) Report("cannot write " + path);
}

}  // namespace machine
