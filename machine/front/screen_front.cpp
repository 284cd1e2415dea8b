#include "machine/front/screen_front.h"

#include <unistd.h>

#include <string>

#include "machine/front/front_settings.h"
#include "machine/front/terminal_screen.h"
#include "machine/front/window_screen.h"
#include "machine/machine.h"
#include "machine/screen_frames.h"
#include "machine/screen_image.h"

namespace machine {
namespace {

ScreenFront running = ScreenFront::kOff;

}  // namespace

ScreenFront ChosenScreenFront() {
  const ScreenSetting setting = ScreenSettingFromEnvironment();
  if (setting == ScreenSetting::kWindow) return ScreenFront::kWindow;
  if (setting == ScreenSetting::kTerminal) return ScreenFront::kTerminal;
  if (setting == ScreenSetting::kOff || !isatty(1)) return ScreenFront::kOff;
  return DisplayAvailable() ? ScreenFront::kWindow : ScreenFront::kTerminal;
}

ScreenFront StartScreen() {
  running = ChosenScreenFront();
  if (running == ScreenFront::kWindow && !StartWindowScreen()) {
    Report("no window could be opened; the screen is shown in the terminal");
    running = ScreenFront::kTerminal;
  }
  if (running == ScreenFront::kTerminal) StartTerminalScreen();
  if (running != ScreenFront::kOff) StartScreenFrames();
  return running;
}

void StopScreen() {
  StopScreenFrames();
  if (running == ScreenFront::kTerminal) StopTerminalScreen();  // which writes the PNG itself
  if (running != ScreenFront::kTerminal) WriteFinalPicture();
  if (running == ScreenFront::kWindow) {
    StopWindowScreen();
    if (isatty(1)) {
      std::string text = ColouredTextScreen();
      ssize_t ignored = write(1, text.data(), text.size());
      (void)ignored;
    }
  }
  running = ScreenFront::kOff;
}

}  // namespace machine
