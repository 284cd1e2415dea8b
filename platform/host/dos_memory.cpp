#include "machine/dos_memory.h"

#include "machine/machine.h"
#include "platform/dos.h"

namespace platform {

uint16_t DosAllocate(uint16_t paragraphs, uint16_t& segment) {
  machine::Poll();
  return machine::AllocateBlock(paragraphs, machine::CurrentPsp(), segment);
}

uint16_t DosRelease(uint16_t segment) {
  machine::Poll();
  return machine::ReleaseBlock(segment);
}

uint16_t DosResize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  machine::Poll();
  return machine::ResizeBlock(segment, paragraphs, largest);
}

}  // namespace platform
