#pragma once
// What the dos platform's files share: calls into BIOS and DOS, the program's own segment, and the
// bookkeeping of the start-up and the end.
#include <cstdint>

#include "platform/far_ptr.h"

namespace platform::dos {

// Registers for a call through an interrupt vector (see interrupts.asm for the layout).
struct DosRegs {
  uint32_t eax, ebx, ecx, edx, esi, edi;
  uint16_t ds, es;
  uint16_t flags;
};
static_assert(sizeof(DosRegs) == 32);

constexpr uint8_t kCarryFlag = 0x01;
constexpr uint8_t kZeroFlag = 0x40;

// The program's one segment: code, data, stack and PSP (tiny model).
inline uint16_t OwnSegment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// Registers with DS and ES on our own segment, so that near pointers can be handed over.
inline DosRegs NewRegs() {
  DosRegs r{};
  r.ds = r.es = OwnSegment();
  return r;
}

inline uint32_t Near(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// Runs interrupt `number`'s handler with `regs`; returns the low byte of the resulting flags.
uint8_t Call(uint8_t number, DosRegs& regs);

// Start-up steps of the files that need one (called by the start-up in order).
void StartRuntime();
void StartInterrupts();

// Restores every vector this program set and still owns (the end's last line of defence).
void RestoreOwnedVectors();

}  // namespace platform::dos

// Defined in interrupts.asm.
extern "C" {
uint8_t DosIntCall(uint8_t number, platform::dos::DosRegs* regs);
void DosCallAsInterrupt(platform::FarPtr handler);
extern volatile uint8_t dos_exec_depth;
extern platform::FarPtr dos_old_int24;
void dos_critical_error_handler();
}

namespace platform::dos {
// Stack use measured against the start-up pattern (for the checks inside DOS).
uint16_t MainStackUsed();
uint16_t InterruptStackUsed();
uint16_t MainStackSize();
uint16_t InterruptStackSize();
}  // namespace platform::dos
