#pragma once
// The virtual screen in a window (SDL2) while a run goes on. Mode 13h (320 x 200) and text mode
// (80 x 25 cells of the 8 x 16 font, 640 x 400) are both shown as a 4:3 picture as large as the
// window allows, black bars around it when the window's shape differs, in the colours the DAC shows
// (so fades are seen); in text mode the cursor and blinking characters blink as on a VGA. Keys
// typed into the window go to the BIOS keyboard buffer; closing the window ends the run as Ctrl-C
// does, and so does losing it (destroyed by another X client, or the X server gone). A thread of the first program draws the frame whose sound is heard now
// (screen_frames.h), when it differs from the last one drawn; it only reads the shared memory.
//
// VPC_WINDOW_KEEP=1 keeps the window on the final screen after the run until a key or its closing.
#include <cstdint>

#include "machine/screen_image.h"

namespace machine {

// Only the first program of a run calls these. Start returns false when no window can be opened
// (no display); nothing has changed then.
bool StartWindowScreen();
void StopWindowScreen();

// The pieces, for tests.
struct PictureRect {
  int x, y, width, height;
};
// Where the 4:3 picture goes in a window of the given size: centred, as large as fits.
PictureRect PictureRectFor(int window_width, int window_height);
// The screen as the window shows it in VGA frame `frame` (70 a second): text mode with the cursor
// shown for 8 frames of each 16, blinking characters for 16 of each 32.
ScreenImage ShownScreen(uint64_t frame);
struct ScreenFrame;
ScreenImage ShownScreen(const ScreenFrame& frame);  // the same for a kept frame
// `picture` scaled to `rect` (nearest pixel) in a window of `width` x `height`, black around:
// 32-bit pixels 0x00RRGGBB, rows from the top.
void ScaleIntoWindow(const ScreenImage& picture, PictureRect rect, int width, int height,
                     uint32_t* pixels, int pitch_pixels);

}  // namespace machine
