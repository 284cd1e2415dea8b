// BIOS video (interrupt 10h) and keyboard (interrupt 16h).
#include "platform/bios.h"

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

void BiosSetCursor(uint8_t column, uint8_t row) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x0200;
  r.ebx = 0;  // page 0
  r.edx = uint32_t(row) << 8 | column;
  dos::Call(0x10, r);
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

}  // namespace platform
