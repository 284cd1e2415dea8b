#pragma once
// Conventional memory reached through far pointers (DOS blocks, video memory, shared records).
// Words are little-endian; every word is read or written as one 16-bit access.
#include <cstdint>

#include "platform/far_ptr.h"

namespace platform {

uint8_t PeekByte(FarPtr p);
uint16_t PeekWord(FarPtr p);
void PokeByte(FarPtr p, uint8_t value);
void PokeWord(FarPtr p, uint16_t value);
// Block moves between the program's own memory and far memory; count is at most 65535.
void CopyToFar(FarPtr destination, const void* source, uint16_t count);
void CopyFromFar(void* destination, FarPtr source, uint16_t count);
void FillFar(FarPtr destination, uint8_t value, uint16_t count);

}  // namespace platform
