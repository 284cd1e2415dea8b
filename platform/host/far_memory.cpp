#include "platform/far_memory.h"

#include <cstring>

#include "machine/bios_data.h"
#include "machine/machine.h"

namespace platform {

// Real mode: the offset wraps inside its segment, the linear address at 1 MiB.
static uint32_t At(FarPtr p, uint32_t i) {
  return FarLinear(MakeFar(FarSegment(p), uint16_t(FarOffset(p) + i)));
}

// Machine memory of a block that neither wraps inside its segment nor at 1 MiB, else nullptr (the
// caller then goes byte by byte).
static uint8_t* Contiguous(FarPtr p, uint16_t count) {
  const uint32_t linear = FarLinear(p);
  if (uint32_t(FarOffset(p)) + count > 0x10000 || linear + count > 0x100000) return nullptr;
  return machine::Memory() + linear;
}

uint8_t PeekByte(FarPtr p) {
  machine::Poll();
  return machine::MemByte(FarLinear(p));
}
uint16_t PeekWord(FarPtr p) {
  machine::Poll();
  return uint16_t(machine::MemByte(At(p, 0)) | machine::MemByte(At(p, 1)) << 8);
}
void PokeByte(FarPtr p, uint8_t value) {
  machine::Poll();
  machine::SetMemByte(FarLinear(p), value);
}
void PokeWord(FarPtr p, uint16_t value) {
  machine::Poll();
  machine::SetMemByte(At(p, 0), uint8_t(value));
  machine::SetMemByte(At(p, 1), uint8_t(value >> 8));
}
void CopyToFar(FarPtr destination, const void* source, uint16_t count) {
  machine::Poll();
  const uint8_t* s = static_cast<const uint8_t*>(source);
  if (uint8_t* m = Contiguous(destination, count)) {
    memcpy(m, s, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) machine::SetMemByte(At(destination, i), s[i]);
}
void CopyFromFar(void* destination, FarPtr source, uint16_t count) {
  machine::Poll();
  uint8_t* d = static_cast<uint8_t*>(destination);
  if (const uint8_t* m = Contiguous(source, count)) {
    memcpy(d, m, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) d[i] = machine::MemByte(At(source, i));
}
void FillFar(FarPtr destination, uint8_t value, uint16_t count) {
  machine::Poll();
  if (uint8_t* m = Contiguous(destination, count)) {
    memset(m, value, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) machine::SetMemByte(At(destination, i), value);
}

}  // namespace platform
