#include "screen/palette.h"

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "screen/display.h"

namespace screen {
namespace {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

constexpr uint8_t ClampLevel(uint8_t level) {
  if (level & 0x80) return 0;
  return level > 63 ? 63 : level;
}

struct FadeSpeed {
  uint8_t delay;  // extra retraces per step
  uint8_t k;      // levels per step
};

// Both differences are taken in signed 8-bit arithmetic, as the speed is a signed byte.
FadeSpeed SpeedOf(int8_t speed) {
  int8_t delay = static_cast<int8_t>(static_cast<uint8_t>(5 - speed));
  int8_t faster = static_cast<int8_t>(static_cast<uint8_t>(speed - 5));
  if (delay < 0) delay = 0;
  if (faster < 0) faster = 0;
  return FadeSpeed{static_cast<uint8_t>(delay), static_cast<uint8_t>(faster + 1)};
}

}  // namespace

void SetPalette(const Palette& palette, uint8_t first, uint8_t last) {
  platform::Out8(kDacWriteIndex, first);
  for (int i = 3 * first; i < 3 * (last + 1); ++i) platform::Out8(kDacData, ClampLevel(palette[i]));
}

void GetPalette(Palette& palette, uint8_t first, uint8_t last) {
  platform::Out8(kDacReadIndex, first);
  for (int i = 3 * first; i < 3 * (last + 1); ++i) palette[i] = platform::In8(kDacData);
}

void FillPalette(uint8_t level) {
  platform::Out8(kDacWriteIndex, 0);
  platform::DisableInterrupts();
  for (int pass = 0; pass < 128; ++pass)
    for (int i = 0; i < 6; ++i) platform::Out8(kDacData, level);
  platform::EnableInterrupts();
}

void AddPaletteOffset(Palette& palette, uint8_t first, uint8_t last, uint8_t dr, uint8_t dg,
                      uint8_t db) {
  for (int entry = first; entry <= last; ++entry) {
    palette[3 * entry] = static_cast<uint8_t>(palette[3 * entry] + dr);
    palette[3 * entry + 1] = static_cast<uint8_t>(palette[3 * entry + 1] + dg);
    palette[3 * entry + 2] = static_cast<uint8_t>(palette[3 * entry + 2] + db);
  }
}

void FadeSteps(Palette& palette, uint8_t first, uint8_t last, uint8_t delay, uint8_t steps,
               uint8_t dr, uint8_t dg, uint8_t db) {
  WaitRetrace();
  for (int step = 0; step < steps; ++step) {
    for (int wait = 0; wait <= delay; ++wait) WaitRetrace();
    // Memory and DAC are updated right at the start of the retrace, while nothing is drawn.
    AddPaletteOffset(palette, first, last, dr, dg, db);
    SetPalette(palette, first, last);
  }
}

void FadeOut(int8_t speed, uint8_t mode) {
  Palette current;
  GetPalette(current, 0, 255);
  FadeSpeed s = SpeedOf(speed);
  uint8_t steps = static_cast<uint8_t>(63 / s.k);
  uint8_t down = static_cast<uint8_t>(256 - s.k);
  if (mode == 0) {
    FadeSteps(current, 0, 255, s.delay, steps, down, down, down);
  } else if (mode == 1) {
    FadeSteps(current, 0, 255, s.delay, steps, s.k, s.k, s.k);
  }
}

void FadeIn(Palette& palette, int8_t speed, uint8_t mode) {
  FadeSpeed s = SpeedOf(speed);
  uint8_t steps = static_cast<uint8_t>(64 / s.k);
  uint8_t down = static_cast<uint8_t>(256 - s.k);
  if (mode == 0) {
    AddPaletteOffset(palette, 0, 255, 0xC0, 0xC0, 0xC0);
    FadeSteps(palette, 0, 255, s.delay, steps, s.k, s.k, s.k);
  } else if (mode == 1) {
    AddPaletteOffset(palette, 0, 255, 64, 64, 64);
    FadeSteps(palette, 0, 255, s.delay, steps, down, down, down);
  }
}

}  // namespace screen
