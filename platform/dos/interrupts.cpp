#include "platform/interrupts.h"

#include "platform/dos/dos_internal.h"
#include "platform/pit.h"

extern "C" {
extern platform::InterruptBody dos_handler_bodies[];
extern const uint16_t dos_handler_stubs[];
extern const uint16_t dos_handler_count;
}

namespace platform {
namespace {

// The vectors this program has set, each with the one it found there first, so that the end can
// put back any it still holds.
struct OwnedVector {
  uint8_t number;
  FarPtr original;
};
constexpr int kMaxOwnedVectors = 16;
OwnedVector owned[kMaxOwnedVectors];
int owned_count = 0;

FarPtr ReadVector(uint8_t number) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x3500u | number;
  dos::Call(0x21, r);
  return MakeFar(r.es, uint16_t(r.ebx));
}

void WriteVector(uint8_t number, FarPtr handler) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x2500u | number;
  r.ds = FarSegment(handler);
  r.edx = FarOffset(handler);
  dos::Call(0x21, r);
}

}  // namespace

FarPtr MakeHandler(InterruptBody body) {
  for (uint16_t i = 0; i < dos_handler_count; ++i) {
    if (dos_handler_bodies[i] == body || dos_handler_bodies[i] == nullptr) {
      dos_handler_bodies[i] = body;
      return MakeFar(dos::OwnSegment(), dos_handler_stubs[i]);
    }
  }
  return 0;  // more bodies than stubs: a build fault the checks inside DOS would show
}

FarPtr GetVector(uint8_t number) {
  return ReadVector(number);
}

void SetVector(uint8_t number, FarPtr handler) {
  int i = 0;
  while (i < owned_count && owned[i].number != number) ++i;
  if (i == owned_count && i < kMaxOwnedVectors) {
    owned[i] = OwnedVector{number, ReadVector(number)};
    ++owned_count;
  }
  WriteVector(number, handler);
}

void CallAsInterrupt(FarPtr handler) {
  DosCallAsInterrupt(handler);
}

void DisableInterrupts() {
  asm volatile("cli" ::: "memory");
}
void EnableInterrupts() {
  asm volatile("sti" ::: "memory");
}

namespace dos {

uint8_t Call(uint8_t number, DosRegs& regs) {
  return DosIntCall(number, &regs);
}

void StartInterrupts() {
  // Critical errors of our own DOS calls must come back as errors (see interrupts.asm).
  dos_old_int24 = ReadVector(0x24);
  SetVector(0x24, MakeFar(OwnSegment(),
                          uint16_t(Near(reinterpret_cast<void*>(dos_critical_error_handler)))));
}

void RestoreOwnedVectors() {
  uint16_t own = OwnSegment();
  DisableInterrupts();
  for (int i = owned_count - 1; i >= 0; --i) {
    if (FarSegment(ReadVector(owned[i].number)) != own) continue;
    WriteVector(owned[i].number, owned[i].original);
    if (owned[i].number == kTimerInterrupt) {
      // A timer handler left behind ran the timer at its own rate: back to the BIOS's.
      SetTimerDivisor(kPitDivisorBios);
    }
  }
  EnableInterrupts();
}

}  // namespace dos
}  // namespace platform
