#pragma once
// Which front end shows the screen of a run, chosen by the first program:
//   VPC_SCREEN=window | terminal | off
// By default a window when standard output is a terminal and there is a display, the terminal
// when there is none, nothing when standard output is not a terminal (a headless run, which
// prints the final text screen as plain text instead). A window that cannot open falls back to the
// terminal. VPC_SCREEN_PNG=FILE writes a PNG of the final screen in any run. The settings are read
// in front_settings.
namespace machine {

enum class ScreenFront { kOff, kTerminal, kWindow };

ScreenFront ChosenScreenFront();
// Starts the chosen front end; returns the one that runs.
ScreenFront StartScreen();
// Ends it: the terminal gets its own screen back, the window closes, and a terminal on standard
// output gets the final text screen printed in its colours.
void StopScreen();

}  // namespace machine
