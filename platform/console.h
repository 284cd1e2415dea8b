#pragma once
// The run-time library's console: text output at the cursor with colours, inside a window of the
// text screen, wrapping at the right edge and scrolling at the bottom; and text input from the
// keyboard, where an extended key reads as 0 followed by its scan code.
#include <cstdint>

#include "platform/str.h"

namespace platform {

void ConsoleStart();  // start-up step: records the video mode, sets the whole screen as the window
void ConsoleWrite(const Str& text);
void ConsoleWriteLine();                   // a line end
void GotoXY(uint8_t column, uint8_t row);  // 1-based, within the window
void TextColor(uint8_t colour);            // 0..15 (+128 blink)
void TextBackground(uint8_t colour);       // 0..7
void ClearScreen();     // clears the window with the current colours, cursor home
uint8_t WindowRight();  // lower right corner of the window, counted from 0
uint8_t WindowBottom();
uint16_t ConsoleStartMode();  // the video mode recorded at start-up

bool KeyPressed();   // a character is waiting (also the second half of an extended key)
uint8_t ReadChar();  // waits for one character, no echo

}  // namespace platform
