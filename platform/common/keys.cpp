// The console's key input on the BIOS keyboard: an extended key reads as 0 followed by its scan
// code, the second half kept for the next read.
#include "platform/bios.h"
#include "platform/console.h"

namespace platform {
namespace {

constexpr int kNoScanCode = -1;
int pending_scan = kNoScanCode;

}  // namespace

bool KeyPressed() {
  return pending_scan != kNoScanCode || BiosKeyWaiting();
}

uint8_t ReadChar() {
  if (pending_scan != kNoScanCode) {
    uint8_t scan = uint8_t(pending_scan);
    pending_scan = kNoScanCode;
    return scan;
  }
  uint16_t key = BiosReadKey();
  uint8_t character = uint8_t(key);
  if (character == 0) pending_scan = key >> 8;
  return character;
}

}  // namespace platform
