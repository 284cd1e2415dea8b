#include "platform/ports.h"

namespace platform {

uint8_t In8(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
  return value;
}

uint16_t In16(uint16_t port) {
  uint16_t value;
  asm volatile("inw %1, %0" : "=a"(value) : "d"(port));
  return value;
}

void Out8(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "d"(port)); }

void Out16(uint16_t port, uint16_t value) { asm volatile("outw %0, %1" : : "a"(value), "d"(port)); }

void WatchPortBits(uint16_t, uint8_t) {}

}  // namespace platform
