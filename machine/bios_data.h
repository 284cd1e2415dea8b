#pragma once
// The BIOS data area at 0040:0000 and the machine's own interrupt handlers (the BIOS clock on
// interrupt 8, a plain interrupt return on every other vector).
#include <cstdint>

namespace machine {

constexpr uint32_t kBdaBase = 0x400;
constexpr uint32_t kBdaKeyboardHead = 0x41A;
constexpr uint32_t kBdaKeyboardTail = 0x41C;
constexpr uint32_t kBdaKeyboardBufferStart = 0x41E;  // 16 words, offsets 1Eh..3Dh of segment 40h
constexpr uint32_t kBdaKeyboardBufferEnd = 0x43E;
constexpr uint32_t kBdaVideoMode = 0x449;
constexpr uint32_t kBdaColumns = 0x44A;
constexpr uint32_t kBdaCursorPosition = 0x450;  // page 0: column, row
constexpr uint32_t kBdaTickCount = 0x46C;
constexpr uint32_t kBdaMidnight = 0x470;
constexpr uint32_t kBdaRows = 0x484;  // rows - 1

void BootBiosData();
void AttachBiosHandlers(bool booting);
uint32_t BiosTickCount();

uint8_t MemByte(uint32_t linear);
uint16_t MemWord(uint32_t linear);
void SetMemByte(uint32_t linear, uint8_t value);
void SetMemWord(uint32_t linear, uint16_t value);

}  // namespace machine
