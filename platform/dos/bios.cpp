// BIOS video (interrupt 10h) and keyboard (interrupt 16h), and the console's key input on top.
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos/dos_internal.h"

namespace platform {

void BiosSetVideoMode(uint8_t mode) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = mode;
  dos::Call(0x10, r);
}

uint8_t BiosGetVideoMode() {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x0F00;
  dos::Call(0x10, r);
  return uint8_t(r.eax);
}

uint8_t BiosDisplayCombination() {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x1A00;
  r.ebx = 0;
  dos::Call(0x10, r);
  return uint8_t(r.ebx);
}

bool BiosKeyWaiting() {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x0100;
  return !(dos::Call(0x16, r) & dos::kZeroFlag);
}

uint16_t BiosReadKey() {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x0000;
  dos::Call(0x16, r);
  return uint16_t(r.eax);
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
