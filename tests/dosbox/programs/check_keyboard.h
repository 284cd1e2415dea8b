// DOSTEST checks: the BIOS keyboard.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

void StuffKey(uint8_t character, uint8_t scan) {
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x0500;
  r.ecx = uint32_t(scan) << 8 | character;
  platform::dos::Call(0x16, r);
}

void CheckKeyboard() {
  while (platform::KeyPressed()) platform::ReadChar();
  Check(!platform::BiosKeyWaiting(), "no key waiting");
  StuffKey('q', 0x10);
  Check(platform::BiosKeyWaiting(), "a stuffed key is waiting");
  CheckEqual(platform::BiosReadKey(), 0x1071, "BiosReadKey: scan code and character");
  StuffKey(0, 59);  // F1
  Check(platform::KeyPressed(), "KeyPressed");
  CheckEqual(platform::ReadChar(), 0, "extended key: 0 first");
  Check(platform::KeyPressed(), "the scan code is still waiting");
  CheckEqual(platform::ReadChar(), 59, "then its scan code");
  Check(!platform::KeyPressed(), "nothing left");
}

}  // namespace
