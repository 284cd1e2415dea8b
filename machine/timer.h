#pragma once
// PIT channel 0 (ports 40h and 43h) and the primary interrupt controller's end-of-interrupt (20h).
#include <cstdint>

namespace machine {

// The PIT's input clock: the unit of machine time, in ticks a second.
constexpr uint64_t kPitHz = 1193182;

void BootTimer();
void AttachTimer();
void RaiseTimerInterrupt();  // channel 0 reached zero: request IRQ 0
uint32_t TimerDivisor();

}  // namespace machine
