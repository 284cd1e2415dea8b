#pragma once
// The byte language in which the synthesizer's fuzz target reads an input: a run of steps, each an
// operation byte and its operands. Ports are one byte: bit 4 picks the upper group (base + 100h),
// the low four bits the port within the group.
#include <cstdint>
#include <vector>

namespace gf1_program {

enum Op : uint8_t {
  kOut8,     // port, value
  kOut16,    // port, low, high
  kIn8,      // port
  kIn16,     // port
  kSet8,     // voice, register, value: selects both, then writes the 8-bit data port
  kSet16,    // voice, register, low, high: selects both, then writes the 16-bit data port
  kRender,   // count: renders (count + 1) * 8 frames
  kAdvance,  // count: (count + 1) * 64 PIT ticks of machine time into the output ring, then
             // takes up to (count + 1) * 4 frames out of it
  kOpCount
};

constexpr uint16_t PortOffset(uint8_t port) {
  return uint16_t((port & 0x10 ? 0x100 : 0) | (port & 0x0F));
}

// Encoders for the seed inputs.
inline void Set8(std::vector<uint8_t>& p, uint8_t voice, uint8_t reg, uint8_t value) {
  p.insert(p.end(), {kSet8, voice, reg, value});
}
inline void Set16(std::vector<uint8_t>& p, uint8_t voice, uint8_t reg, uint16_t value) {
  p.insert(p.end(), {kSet16, voice, reg, uint8_t(value), uint8_t(value >> 8)});
}
inline void Out8(std::vector<uint8_t>& p, uint8_t port, uint8_t value) {
  p.insert(p.end(), {kOut8, port, value});
}
inline void Render(std::vector<uint8_t>& p, uint8_t count) {
  p.insert(p.end(), {kRender, count});
}
inline void Advance(std::vector<uint8_t>& p, uint8_t count) {
  p.insert(p.end(), {kAdvance, count});
}

}  // namespace gf1_program
