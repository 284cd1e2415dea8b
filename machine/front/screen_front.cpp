#include "machine/front/screen_front.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "machine/front/terminal_screen.h"
#include "machine/front/window_screen.h"
#include "machine/machine.h"
#include "machine/screen_image.h"

namespace machine {
namespace {

ScreenFront running = ScreenFront::kOff;

bool DisplayAvailable() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

void WriteFinalPng() {
  const char* path = getenv("VPC_SCREEN_PNG");
  if (path && *path && !WriteScreenPng(path)) Report(std::string("cannot write ") + path);
}

}  // namespace

ScreenFront ChosenScreenFront() {
  const char* setting = getenv("VPC_SCREEN");
  std::string value = setting ? setting : "";
  if (value == "window") return ScreenFront::kWindow;
  if (value == "terminal") return ScreenFront::kTerminal;
  if (value == "off" || !isatty(1)) return ScreenFront::kOff;
  return DisplayAvailable() ? ScreenFront::kWindow : ScreenFront::kTerminal;
}

ScreenFront StartScreen() {
  running = ChosenScreenFront();
  if (running == ScreenFront::kWindow && !StartWindowScreen()) {
    Report("no window could be opened; the screen is shown in the terminal");
    running = ScreenFront::kTerminal;
  }
  if (running == ScreenFront::kTerminal) StartTerminalScreen();
  return running;
}

void StopScreen() {
  if (running == ScreenFront::kTerminal) StopTerminalScreen();  // which writes the PNG itself
  if (running != ScreenFront::kTerminal) WriteFinalPng();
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
