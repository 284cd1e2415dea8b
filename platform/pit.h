#pragma once
// The programmable interval timer's channel 0, which raises the timer interrupt: its input clock
// runs at 1193182 Hz and it interrupts once every `divisor` input ticks.
#include <cstdint>

#include "platform/ports.h"

namespace platform {

constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPitModePort = 0x43;
constexpr uint8_t kPitChannel0SquareWave = 0x36;  // channel 0, low byte then high, mode 3
constexpr uint16_t kPitDivisor1000Hz = 1193;      // about 1000.15 interrupts a second
constexpr uint16_t kPitDivisorBios = 0;  // counted as 65536: the BIOS's 18.2 interrupts a second

inline void SetTimerDivisor(uint16_t divisor) {
  Out8(kPitModePort, kPitChannel0SquareWave);
  Out8(kPitChannel0Port, uint8_t(divisor));
  Out8(kPitChannel0Port, uint8_t(divisor >> 8));
}

}  // namespace platform
