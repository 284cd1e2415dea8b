#include "machine/bios_data.h"
#include "machine/machine.h"
#include "machine/vga.h"
#include "platform/bios.h"

namespace platform {

// A BIOS video call takes some time of its own; a mode set much more (it rewrites the memory).
constexpr uint64_t kVideoCallTicks = 20;
constexpr uint64_t kModeSetTicks = 2000;

void BiosSetVideoMode(uint8_t mode) {
  machine::Spend(kModeSetTicks);
  machine::SetVgaMode(mode & 0x7F, (mode & 0x80) != 0);
}

uint8_t BiosGetVideoMode() {
  machine::Spend(kVideoCallTicks);
  return machine::Vga().mode;
}

// The console moves the cursor after every write: the call is kept cheap, so that text output
// takes no machine time of its own.
void BiosSetCursor(uint8_t column, uint8_t row) {
  machine::Poll();
  machine::SetMemByte(machine::kBdaCursorPosition, column);
  machine::SetMemByte(machine::kBdaCursorPosition + 1, row);
}

uint8_t BiosDisplayCombination() {
  machine::Spend(kVideoCallTicks);
  return machine::Vga().display_combination;
}

}  // namespace platform
