#include "machine/bios_data.h"

#include "machine/cpu.h"
#include "machine/machine.h"
#include "machine/port_bus.h"

namespace machine {
namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;

// Interrupt 8 of the BIOS: count the time of day, acknowledge the interrupt controller.
uint32_t BiosClockHandler() {
  uint32_t ticks = BiosTickCount() + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    SetMemByte(kBdaMidnight, 1);
  }
  SetMemWord(kBdaTickCount, uint16_t(ticks));
  SetMemWord(kBdaTickCount + 2, uint16_t(ticks >> 16));
  PortOut8(0x20, 0x20);
  return 0;
}

uint32_t PlainInterruptReturn() {
  return 0;
}

}  // namespace

uint8_t MemByte(uint32_t linear) {
  return Memory()[linear & 0xFFFFF];
}
uint16_t MemWord(uint32_t linear) {
  return uint16_t(MemByte(linear) | MemByte(linear + 1) << 8);
}
void SetMemByte(uint32_t linear, uint8_t value) {
  Memory()[linear & 0xFFFFF] = value;
}
void SetMemWord(uint32_t linear, uint16_t value) {
  SetMemByte(linear, uint8_t(value));
  SetMemByte(linear + 1, uint8_t(value >> 8));
}

uint32_t BiosTickCount() {
  return MemWord(kBdaTickCount) | uint32_t(MemWord(kBdaTickCount + 2)) << 16;
}

void BootBiosData() {
  SetMemWord(kBdaKeyboardHead, kBdaKeyboardBufferStart - kBdaBase);
  SetMemWord(kBdaKeyboardTail, kBdaKeyboardBufferStart - kBdaBase);
  SetMemWord(0x480, kBdaKeyboardBufferStart - kBdaBase);  // buffer start and end offsets
  SetMemWord(0x482, kBdaKeyboardBufferEnd - kBdaBase);
  SetMemByte(kBdaVideoMode, 3);
  SetMemWord(kBdaColumns, 80);
  SetMemByte(kBdaRows, 24);
}

void AttachBiosHandlers(bool booting) {
  // Every process registers the machine's handlers in the same order, so the slots agree.
  uint32_t clock = HandlerAddress(BiosClockHandler, true);
  uint32_t plain = HandlerAddress(PlainInterruptReturn, true);
  if (booting) {
    for (int v = 0; v < 256; ++v) WriteVector(uint8_t(v), v == 8 ? clock : plain);
  }
}

}  // namespace machine
