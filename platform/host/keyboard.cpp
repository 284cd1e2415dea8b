#include "machine/keyboard.h"

#include "machine/machine.h"
#include "platform/bios.h"
#include "platform/console.h"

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

// The console's input keeps the second half of an extended key for the next read.
static int pending_scan = -1;

bool KeyPressed() { return pending_scan >= 0 || BiosKeyWaiting(); }

uint8_t ReadChar() {
  if (pending_scan >= 0) {
    uint8_t scan = uint8_t(pending_scan);
    pending_scan = -1;
    return scan;
  }
  uint16_t key = BiosReadKey();
  uint8_t character = uint8_t(key);
  if (character == 0) pending_scan = key >> 8;
  return character;
}

}  // namespace platform
