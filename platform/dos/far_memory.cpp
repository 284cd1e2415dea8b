// Far memory through FS (byte and word accesses) and ES (block moves, saved around them): compiled
// code keeps DS = ES = SS on its own segment and never uses FS.
#include "platform/far_memory.h"

namespace platform {

uint8_t PeekByte(FarPtr p) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(FarSegment(p)), "r"(uint32_t(FarOffset(p)))
               : "memory");
  return value;
}

uint16_t PeekWord(FarPtr p) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(FarSegment(p)), "r"(uint32_t(FarOffset(p)))
               : "memory");
  return value;
}

void PokeByte(FarPtr p, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %b1, %%fs:(%2)"
               :
               : "r"(FarSegment(p)), "q"(value), "r"(uint32_t(FarOffset(p)))
               : "memory");
}

void PokeWord(FarPtr p, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
               :
               : "r"(FarSegment(p)), "r"(value), "r"(uint32_t(FarOffset(p)))
               : "memory");
}

void CopyToFar(FarPtr destination, const void* source, uint16_t count) {
  uint32_t s = uint32_t(reinterpret_cast<uintptr_t>(source)), d = FarOffset(destination), n = count;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
               : "+S"(s), "+D"(d), "+c"(n)
               : "r"(FarSegment(destination))
               : "memory");
}

void CopyFromFar(void* destination, FarPtr source, uint16_t count) {
  uint32_t s = FarOffset(source), d = uint32_t(reinterpret_cast<uintptr_t>(destination)), n = count;
  asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
               : "+S"(s), "+D"(d), "+c"(n)
               : "r"(FarSegment(source))
               : "memory");
}

void FillFar(FarPtr destination, uint8_t value, uint16_t count) {
  uint32_t d = FarOffset(destination), n = count;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosb\n\tpopw %%es"
               : "+D"(d), "+c"(n)
               : "a"(value), "r"(FarSegment(destination))
               : "memory");
}

}  // namespace platform
