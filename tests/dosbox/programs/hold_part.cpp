// HOLDPART: a stand-in part that only waits, for recordings of the music alone. Copied as N.EXE it
// waits the number of seconds written in HOLD.TXT in the current directory (3 when there is none),
// counted on the BIOS clock, and ends.
#include "platform/dos.h"
#include "platform/far_memory.h"
#include "platform/runtime.h"
#include "util/conversions.h"

namespace {

int32_t HoldSeconds() {
  uint16_t handle = 0;
  if (platform::DosOpen("HOLD.TXT", 0, handle) != 0) return 3;
  char text[16] = {};
  uint16_t done = 0;
  platform::DosReadNear(handle, text, sizeof text - 1, done);
  platform::DosClose(handle);
  platform::Str digits;
  for (uint16_t i = 0; i < done && text[i] >= '0' && text[i] <= '9'; ++i) digits.Append(text[i]);
  return util::StrToInt(digits);
}

}  // namespace

void ProgramMain() {
  const uint32_t limit = uint32_t(HoldSeconds()) * 182 / 10;
  const platform::FarPtr ticks = platform::MakeFar(0x40, 0x6C);
  const uint16_t start = platform::PeekWord(ticks);
  while (uint16_t(platform::PeekWord(ticks) - start) < limit) {
  }
}
