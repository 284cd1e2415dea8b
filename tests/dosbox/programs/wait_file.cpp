// WAITFILE name seconds: waits until the file can be opened (a test's host side creates it), at
// most the given number of seconds; errorlevel 1 when it never could.
#include "platform/dos.h"
#include "platform/far_memory.h"
#include "platform/runtime.h"
#include "util/conversions.h"

void ProgramMain() {
  platform::Str name = platform::ParamStr(1);
  uint32_t limit = uint32_t(util::StrToInt(platform::ParamStr(2))) * 182 / 10;
  platform::FarPtr ticks = platform::MakeFar(0x40, 0x6C);
  uint16_t start = platform::PeekWord(ticks);
  for (;;) {
    uint16_t handle = 0;
    if (platform::DosOpen(name.CStr(), 0, handle) == 0) {
      platform::DosClose(handle);
      return;
    }
    if (uint16_t(platform::PeekWord(ticks) - start) > limit) platform::Exit(1);
  }
}
