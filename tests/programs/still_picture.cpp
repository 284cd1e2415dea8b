// A program that leaves a still mode 13h picture: a pattern over all 256 colours of a palette of
// its own, for checking what the window shows against the picture of the screen.
#include "platform/bios.h"
#include "platform/far_memory.h"
#include "platform/ports.h"

namespace {

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

}  // namespace

void ProgramMain() {
  platform::BiosSetVideoMode(0x13);
  platform::Out8(kDacWriteIndex, 0);
  for (int i = 0; i < 256; ++i) {
    platform::Out8(kDacData, uint8_t(i & 63));
    platform::Out8(kDacData, uint8_t((i >> 2) & 63));
    platform::Out8(kDacData, uint8_t(63 - (i & 63)));
  }
  uint8_t row[320];
  for (uint16_t y = 0; y < 200; ++y) {
    for (uint16_t x = 0; x < 320; ++x) row[x] = uint8_t((x ^ y) + (x / 40) * 32);
    platform::CopyToFar(platform::MakeFar(0xA000, uint16_t(y * 320)), row, 320);
  }
}
