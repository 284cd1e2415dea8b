// VECTORS file: appends the interrupt 8 vector (segment:offset in hex) and the number of BIOS clock
// ticks counted while interrupt 8 ran 20 times to `file`, so that tests can see that a program left
// the timer as it found it (18.2 interrupts a second: 20 of them are 20 ticks).
#include "platform/far_memory.h"
#include "platform/interrupts.h"
#include "platform/runtime.h"
#include "tests/dosbox/tools/dos_write.h"
#include "util/conversions.h"

namespace {
platform::FarPtr bios_clock = 0;
volatile uint16_t interrupts = 0;
platform::FarPtr Count() {
  interrupts = uint16_t(interrupts + 1);
  return bios_clock;
}
}  // namespace

void ProgramMain() {
  platform::FarPtr vector = platform::GetVector(8);
  platform::Str line = util::Int2Hex(platform::FarSegment(vector));
  line.Append(':');
  line.Append(util::Int2Hex(platform::FarOffset(vector)));
  // Ticks of the BIOS clock while interrupt 8 comes 20 times: equal at the standard rate.
  bios_clock = vector;
  platform::DisableInterrupts();
  platform::SetVector(8, platform::MakeHandler(Count));
  platform::EnableInterrupts();
  platform::FarPtr ticks = platform::MakeFar(0x40, 0x6C);
  uint16_t start = platform::PeekWord(ticks);
  while (interrupts < 20) {
  }
  uint16_t counted = uint16_t(platform::PeekWord(ticks) - start);
  platform::DisableInterrupts();
  platform::SetVector(8, vector);
  platform::EnableInterrupts();
  line.Append(' ');
  line.Append(util::IntToStr(counted));
  uint16_t file = dos_tools::AppendFile(platform::ParamStr(1).CStr());
  dos_tools::WriteLine(file, line);
  dos_tools::CloseFile(file);
}
