#pragma once
// Far pointers: segment in the high 16 bits, offset in the low 16 bits, as real mode has them.
#include <cstdint>

namespace platform {

using FarPtr = uint32_t;

constexpr FarPtr MakeFar(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 16) | offset;
}
constexpr uint16_t FarSegment(FarPtr p) {
  return static_cast<uint16_t>(p >> 16);
}
constexpr uint16_t FarOffset(FarPtr p) {
  return static_cast<uint16_t>(p & 0xFFFF);
}
// Linear (20-bit) address of a far pointer; real mode wraps at 1 MiB.
constexpr uint32_t FarLinear(FarPtr p) {
  return ((static_cast<uint32_t>(FarSegment(p)) << 4) + FarOffset(p)) & 0xFFFFF;
}
// A far pointer `bytes` further on, normalised so that its offset stays below 16: reaches past 64
// KiB.
constexpr FarPtr FarAdvance(FarPtr p, uint32_t bytes) {
  uint32_t linear = (static_cast<uint32_t>(FarSegment(p)) << 4) + FarOffset(p) + bytes;
  return MakeFar(static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15));
}

}  // namespace platform
