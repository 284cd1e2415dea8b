#include "machine/timer.h"

#include "machine/machine.h"
#include "machine/port_bus.h"

namespace machine {
namespace {

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitMode = 0x43;
constexpr uint8_t kNonSpecificEoi = 0x20;

void SetDivisor(uint32_t divisor) {
  MachineState& st = State();
  st.pit_divisor = divisor ? divisor : 65536;
  // The new count starts when it is loaded: the next interrupt is one full period away.
  st.next_timer_edge = st.now + st.pit_divisor;
}

void PitOut(uint16_t port, uint8_t value) {
  MachineState& st = State();
  if (port == kPitMode) {
    if ((value >> 6) == 0) {  // channel 0
      st.pit_mode_byte = value;
      st.pit_write_high_next = 0;
    }
    return;
  }
  if (port != kPitChannel0) return;
  uint8_t access = (st.pit_mode_byte >> 4) & 3;
  if (access == 3) {  // low byte, then high byte
    if (!st.pit_write_high_next) {
      st.pit_low_latch = value;
      st.pit_write_high_next = 1;
    } else {
      st.pit_write_high_next = 0;
      SetDivisor(uint32_t(st.pit_low_latch) | uint32_t(value) << 8);
    }
  } else if (access == 1) {
    SetDivisor(value);
  } else if (access == 2) {
    SetDivisor(uint32_t(value) << 8);
  }
}

uint8_t PitIn(uint16_t) { return 0xFF; }

void PicOut(uint16_t port, uint8_t value) {
  if (port == kPicCommand && value == kNonSpecificEoi) State().irq0_in_service = 0;
}
uint8_t PicIn(uint16_t) { return 0; }

}  // namespace

void BootTimer() {
  MachineState& st = State();
  st.pit_mode_byte = 0x36;
  SetDivisor(0);  // the BIOS rate: 1193182 / 65536, about 18.2 per second
}

void AttachTimer() {
  ClaimPorts(kPicCommand, kPicCommand + 1, PortDevice{PicIn, PicOut});
  ClaimPorts(kPitChannel0, kPitMode, PortDevice{PitIn, PitOut});
}

void RaiseTimerInterrupt() {
  MachineState& st = State();
  if (st.irq0_requested) ++st.timer_interrupts_lost;
  st.irq0_requested = 1;
  ++st.timer_interrupts;
  st.next_timer_edge += st.pit_divisor;
}

uint32_t TimerDivisor() { return State().pit_divisor; }

}  // namespace machine
