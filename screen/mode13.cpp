#include "screen/mode13.h"

#include "platform/far_memory.h"

namespace screen {

uint16_t ScreenWidth = 320;
uint16_t RowOffset[200];
PixelProcedure PlotPixel = nullptr;

void PutPixelDirect(uint16_t x, uint16_t y, uint8_t colour) {
  // y * 320 as y * 256 + y * 64: a byte exchange, a shift and two additions.
  uint16_t w = static_cast<uint16_t>((y << 8) | (y >> 8));
  uint16_t offset = static_cast<uint16_t>(x + w + (w >> 2));
  platform::PokeByte(platform::MakeFar(0xA000, offset), colour);
}

void StartMode13() {
  for (uint32_t y = 0; y < 200; ++y) RowOffset[y] = static_cast<uint16_t>(y * ScreenWidth);
  PlotPixel = PutPixelDirect;
}

}  // namespace screen
