#pragma once
// Interrupt vectors and handlers.
//
// A handler is written as an ordinary function, its body. The platform wraps the body into a real
// interrupt handler (registers saved, own data reachable) and gives back that handler's far
// address, which can be put on a vector. The body's result says how the interrupt ends:
// kReturnFromInterrupt returns to the interrupted code; any other far address is jumped to with the
// interrupt frame untouched, so that handler returns in the body's place (chaining by far jump).
#include <cstdint>

#include "platform/far_ptr.h"

namespace platform {

// The timer interrupt: channel 0 of the interval timer on line 0 of the interrupt controller.
constexpr uint8_t kTimerInterrupt = 8;

using InterruptBody = FarPtr (*)();
constexpr FarPtr kReturnFromInterrupt = 0;

// The far address of a handler that runs `body`. Each body gets one handler; asking again for the
// same body gives the same address.
FarPtr MakeHandler(InterruptBody body);

FarPtr GetVector(uint8_t number);                // DOS function 35h
void SetVector(uint8_t number, FarPtr handler);  // DOS function 25h

void DisableInterrupts();  // cli
void EnableInterrupts();   // sti

// Enters `handler` the way the processor enters an interrupt handler (flags, then a far return
// address on the stack) and comes back after its interrupt return.
void CallAsInterrupt(FarPtr handler);

}  // namespace platform
