// KEYS: empties the BIOS keyboard buffer, then puts keys into it (interrupt 16h, AH=05h) for the
// program that runs next, so that tests can answer a prompt. Each argument is text (every character
// one key), /N for the character with code N, or /0:S for an extended key with scan code S. Ends
// with errorlevel 1 when the buffer was full.
#include "platform/bios.h"
#include "platform/dos/dos_internal.h"
#include "platform/runtime.h"

namespace {

// Scan codes of the US keyboard for digits and letters; other characters go in with scan code 0.
uint8_t ScanCode(uint8_t c) {
  static const uint8_t kDigits[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c == 13) return 0x1C;
  if (c == 27) return 0x01;
  if (c == ' ') return 0x39;
  return 0;
}

bool Stuff(uint8_t character, uint8_t scan) {
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x0500;
  r.ecx = uint32_t(scan) << 8 | character;
  platform::dos::Call(0x16, r);
  return uint8_t(r.eax) == 0;
}

int Number(const platform::Str& text, int& i) {
  int value = 0;
  while (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  return value;
}

}  // namespace

void ProgramMain() {
  while (platform::BiosKeyWaiting()) platform::BiosReadKey();
  bool ok = true;
  for (uint16_t a = 1; a <= platform::ParamCount(); ++a) {
    platform::Str arg = platform::ParamStr(a);
    if (arg[0] == '/' && arg[1] >= '0' && arg[1] <= '9') {
      int i = 1;
      int character = Number(arg, i);
      int scan = ScanCode(uint8_t(character));
      if (arg[i] == ':') {
        ++i;
        scan = Number(arg, i);
      }
      ok = Stuff(uint8_t(character), uint8_t(scan)) && ok;
      continue;
    }
    for (int i = 0; i < arg.Length(); ++i)
      ok = Stuff(uint8_t(arg[i]), ScanCode(uint8_t(arg[i]))) && ok;
  }
  platform::Exit(ok ? 0 : 1);
}
