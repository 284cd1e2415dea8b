#include "util/dos_memory.h"

#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/dos_errors.h"

namespace util {

platform::FarPtr AllocMem(int32_t size) {
  uint16_t paragraphs = uint16_t((uint32_t(size) + 15) / 16);
  uint16_t segment = 0;
  uint16_t error = platform::DosAllocate(paragraphs, segment);
  if (error != 0) {
    platform::PendingDosError() = error;
    screen::CheckDosError("AllocMem");
  }
  return platform::MakeFar(segment, 0);
}

}  // namespace util
