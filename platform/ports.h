#pragma once
// I/O ports. On the virtual PC an unclaimed port reads all ones and drops writes.
#include <cstdint>

namespace platform {

uint8_t In8(uint16_t port);
uint16_t In16(uint16_t port);
void Out8(uint16_t port, uint8_t value);
void Out16(uint16_t port, uint16_t value);

// Says that the reads of `port` that follow poll it until the bits of `mask` change (0: no more):
// a loop waiting for the display. The reads stay as they are; the virtual PC may then pass the
// time of the wait at once. Nothing on the real PC.
void WatchPortBits(uint16_t port, uint8_t mask);

}  // namespace platform
