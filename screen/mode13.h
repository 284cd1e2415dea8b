#pragma once
// Pixels in VGA mode 13h: 320 x 200, one byte a pixel at A000h.
#include <cstdint>

namespace screen {

extern uint16_t ScreenWidth;      // bytes per row, read when the row table is built
extern uint16_t RowOffset[200];   // y * ScreenWidth

using PixelProcedure = void (*)(uint16_t x, uint16_t y, uint8_t colour);
extern PixelProcedure PlotPixel;  // drawing goes through this slot; PutPixelDirect after start-up

// No clipping: x in 0..319, y in 0..199.
void PutPixelDirect(uint16_t x, uint16_t y, uint8_t colour);

void StartMode13();  // start-up step: builds RowOffset, PlotPixel := PutPixelDirect

}  // namespace screen
