// DOSTEST checks: console and BIOS.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

uint16_t ScreenWord(int column, int row) {
  return platform::PeekWord(MakeFar(0xB800, uint16_t((row * 80 + column) * 2)));
}
uint8_t CursorColumn() {
  return platform::PeekByte(MakeFar(0x40, 0x50));
}
uint8_t CursorRow() {
  return platform::PeekByte(MakeFar(0x40, 0x51));
}

void CheckConsole() {
  CheckEqual(platform::BiosGetVideoMode(), 3, "video mode at start");
  uint8_t display = platform::BiosDisplayCombination();
  Check(display >= 7 && display <= 12,
        Str("display combination is VGA: ") + util::IntToStr(display));

  platform::ConsoleStart();
  CheckEqual(platform::ConsoleStartMode(), 3, "ConsoleStartMode");
  CheckEqual(platform::WindowRight(), 79, "WindowRight");
  CheckEqual(platform::WindowBottom(), 24, "WindowBottom");
  platform::TextColor(14);
  platform::TextBackground(1);
  platform::ClearScreen();
  CheckEqual(ScreenWord(40, 12), 0x1E20, "ClearScreen fills with the colours");
  platform::GotoXY(3, 2);
  platform::ConsoleWrite("AB");
  CheckEqual(ScreenWord(2, 1), 0x1E41, "text at GotoXY(3,2)");
  CheckEqual(ScreenWord(3, 1), 0x1E42, "second character");
  Check(CursorColumn() == 4 && CursorRow() == 1, "the cursor follows the text");
  platform::TextColor(4 + 128);
  platform::GotoXY(80, 3);
  platform::ConsoleWrite("XY");
  CheckEqual(ScreenWord(79, 2), 0x9458, "last column, blinking red on blue");
  CheckEqual(ScreenWord(0, 3), 0x9459, "wraps to the next line");
  platform::GotoXY(1, 25);
  platform::ConsoleWrite("bottom");
  platform::ConsoleWriteLine();
  CheckEqual(ScreenWord(0, 23), 0x9462, "a line end on the last row scrolls");
  CheckEqual(ScreenWord(0, 24), 0x9420, "the new last row is blank, in the current colours");
  Check(CursorColumn() == 0 && CursorRow() == 24, "line end: cursor at the start of the last row");
  CheckEqual(ScreenWord(79, 1), 0x9458, "scrolled with the rest");
  platform::GotoXY(0, 1);  // out of the window: ignored
  Check(CursorColumn() == 0 && CursorRow() == 24, "GotoXY outside the window is ignored");
  // A bare line feed moves down in the same column; a colour above 15 blinks.
  platform::GotoXY(5, 10);
  platform::TextColor(0x13);
  platform::TextBackground(2);
  platform::ConsoleWrite("a\nb");
  CheckEqual(ScreenWord(4, 9), 0xA361, "TextColor(13h): cyan blinking, on green");
  CheckEqual(ScreenWord(5, 10), 0xA362, "a bare line feed keeps the column");
  Check(CursorColumn() == 6 && CursorRow() == 10, "the cursor after the line feed");
  platform::TextColor(7);
  platform::TextBackground(0);
  platform::ClearScreen();

  platform::BiosSetVideoMode(0x13);
  CheckEqual(platform::BiosGetVideoMode(), 0x13, "mode 13h");
  platform::PokeByte(MakeFar(0xA000, 320 * 100 + 160), 15);
  CheckEqual(platform::PeekByte(MakeFar(0xA000, 320 * 100 + 160)), 15, "mode 13h pixel");
  platform::BiosSetVideoMode(3);
  CheckEqual(platform::BiosGetVideoMode(), 3, "back to mode 3");
}

}  // namespace
