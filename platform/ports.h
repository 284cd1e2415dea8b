#pragma once
// I/O ports. On the virtual PC an unclaimed port reads all ones and drops writes.
#include <cstdint>

namespace platform {

uint8_t In8(uint16_t port);
uint16_t In16(uint16_t port);
void Out8(uint16_t port, uint8_t value);
void Out16(uint16_t port, uint16_t value);

}  // namespace platform
