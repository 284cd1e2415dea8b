#include "machine/keyboard.h"

#include "machine/machine.h"
#include "platform/bios.h"

namespace platform {

// A poll of the keyboard takes a little machine time, so a program that waits for a key by polling
// lets the clock run.
constexpr uint64_t kKeyPollTicks = 12;

bool BiosKeyWaiting() {
  machine::Spend(kKeyPollTicks);
  return machine::KeyWaiting();
}

uint16_t BiosReadKey() {
  machine::Poll();
  return machine::ReadKey();
}

}  // namespace platform
