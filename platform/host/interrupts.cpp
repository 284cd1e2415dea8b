#include "platform/interrupts.h"

#include "machine/cpu.h"
#include "machine/machine.h"

namespace platform {

FarPtr MakeHandler(InterruptBody body) { return machine::HandlerAddress(body); }

FarPtr GetVector(uint8_t number) {
  machine::Poll();
  return machine::ReadVector(number);
}

void SetVector(uint8_t number, FarPtr handler) {
  machine::Poll();
  machine::WriteVector(number, handler);
}

void DisableInterrupts() { machine::SetInterruptsEnabled(false); }

void EnableInterrupts() {
  machine::SetInterruptsEnabled(true);
  machine::Poll();  // an interrupt held off meanwhile comes now
}

void CallAsInterrupt(FarPtr handler) {
  bool enabled = machine::InterruptsEnabled();
  machine::InvokeHandler(handler);
  machine::SetInterruptsEnabled(enabled);  // the interrupt return restores the caller's flags
}

}  // namespace platform
