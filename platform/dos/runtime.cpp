// The run-time services of the real PC: start-up, arguments and environment from the PSP, the
// time of day, program execution and the process's end (the rest is in platform/common/).
#include "platform/runtime.h"

#include "platform/common/runtime_base.h"
#include "platform/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/far_memory.h"
#include "platform/interrupts.h"

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern uint8_t __stack_bottom[], __stack_top[], __int_stack_bottom[], __int_stack_top[];
}

namespace platform {
namespace {

FarPtr original_int23 = 0;

uint16_t Psp() {
  return dos::OwnSegment();
}

bool IsSeparator(uint8_t c) {
  return c <= 32;
}

// The command tail in the PSP: a length byte at 80h, the text from 81h.
uint8_t TailLength() {
  uint8_t length = PeekByte(MakeFar(Psp(), 0x80));
  return length > 127 ? 127 : length;
}
uint8_t TailChar(int i) {
  return PeekByte(MakeFar(Psp(), uint16_t(0x81 + i)));
}

// The `index`th word (from 1) of the command tail; count of words when `index` is 0.
Str TailWord(uint16_t index, uint16_t* count) {
  Str word;
  uint16_t n = 0;
  int length = TailLength(), i = 0;
  while (i < length) {
    while (i < length && IsSeparator(TailChar(i))) ++i;
    if (i >= length) break;
    ++n;
    while (i < length && !IsSeparator(TailChar(i))) {
      if (n == index) word.Append(char(TailChar(i)));
      ++i;
    }
  }
  if (count) *count = n;
  return word;
}

uint16_t EnvironmentSegment() {
  return PeekWord(MakeFar(Psp(), 0x2C));
}

// A Ctrl-C or Ctrl-Break that DOS passes to us (interrupt 23h). In a child program it is the
// child's: DOS ends it as usual. In ours the end goes through the exit procedures, so that nothing
// of ours stays on a vector.
FarPtr BreakBody() {
  if (dos_exec_depth) return original_int23;
  Exit(0);
}

}  // namespace

uint16_t ParamCount() {
  uint16_t count = 0;
  TailWord(0, &count);
  return count;
}

Str ParamStr(uint16_t index) {
  if (index > 0) return TailWord(index, nullptr);
  // Argument 0: behind the environment's strings and their closing empty one, a word (the count
  // of strings that follow, 1 from DOS 3.0 on) and the program's path.
  uint16_t segment = EnvironmentSegment();
  if (segment == 0) return Str("");
  uint16_t offset = 0;
  while (PeekByte(MakeFar(segment, offset)) != 0) {
    while (PeekByte(MakeFar(segment, offset)) != 0) ++offset;
    ++offset;
  }
  ++offset;
  if (PeekWord(MakeFar(segment, offset)) == 0) return Str("");
  offset += 2;
  Str path;
  for (uint8_t c; (c = PeekByte(MakeFar(segment, offset))) != 0 && path.Length() < Str::kMaxLength;
       ++offset)
    path.Append(char(c));
  return path;
}

Str GetEnv(const char* name) {
  uint16_t segment = EnvironmentSegment();
  if (segment == 0) return Str("");
  uint16_t offset = 0;
  while (PeekByte(MakeFar(segment, offset)) != 0) {
    int i = 0;
    while (name[i] && PeekByte(MakeFar(segment, uint16_t(offset + i))) == uint8_t(name[i])) ++i;
    bool match = name[i] == 0 && PeekByte(MakeFar(segment, uint16_t(offset + i))) == '=';
    if (match) {
      Str value;
      for (uint16_t at = uint16_t(offset + i + 1); value.Length() < Str::kMaxLength; ++at) {
        uint8_t c = PeekByte(MakeFar(segment, at));
        if (c == 0) break;
        value.Append(char(c));
      }
      return value;
    }
    while (PeekByte(MakeFar(segment, offset)) != 0) ++offset;
    ++offset;
  }
  return Str("");
}

uint32_t common::TimeOfDaySeed() {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x0000;  // BIOS time of day: ticks since midnight in CX:DX
  dos::Call(0x1A, r);
  return (uint32_t(uint16_t(r.ecx)) << 16) | uint16_t(r.edx);
}

void Exec(const Str& path, const Str& tail) {
  // The command tail as DOS keeps it: a length byte, at most 126 characters, a carriage return.
  uint8_t command_tail[128];
  int length = tail.Length() > 126 ? 126 : tail.Length();
  command_tail[0] = uint8_t(length);
  for (int i = 0; i < length; ++i) command_tail[1 + i] = uint8_t(tail[i]);
  command_tail[1 + length] = 13;
  // Two unopened file control blocks: drive 0, blank name.
  uint8_t fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0, 0, 0, 0};
  uint16_t own = dos::OwnSegment();
  uint16_t parameters[7] = {0,  // the child gets a copy of our environment
                            uint16_t(dos::Near(command_tail)),
                            own,
                            uint16_t(dos::Near(fcb)),
                            own,
                            uint16_t(dos::Near(fcb)),
                            own};
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x4B00;
  r.edx = dos::Near(path.CStr());
  r.ebx = dos::Near(parameters);
  dos_exec_depth = uint8_t(dos_exec_depth + 1);
  uint8_t flags = dos::Call(0x21, r);
  dos_exec_depth = uint8_t(dos_exec_depth - 1);
  PendingDosError() = (flags & dos::kCarryFlag) ? uint16_t(r.eax) : 0;
}

void common::EndProgram(uint8_t code) {
  dos::RestoreOwnedVectors();
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x4C00u | code;
  dos::Call(0x21, r);
  for (;;) {
  }
}

namespace dos {

void StartRuntime() {
  original_int23 = GetVector(0x23);
  SetVector(0x23, MakeHandler(BreakBody));
}

// Bytes of a stack that have been used: counted from the bottom up to the first byte that no
// longer holds the start-up pattern.
static uint16_t StackUsed(const uint8_t* bottom, const uint8_t* top) {
  const uint8_t* p = bottom;
  while (p < top && *p == 0xA5) ++p;
  return uint16_t(top - p);
}

uint16_t MainStackUsed() {
  return StackUsed(__stack_bottom, __stack_top);
}
uint16_t InterruptStackUsed() {
  return StackUsed(__int_stack_bottom, __int_stack_top);
}
uint16_t MainStackSize() {
  return uint16_t(__stack_top - __stack_bottom);
}
uint16_t InterruptStackSize() {
  return uint16_t(__int_stack_top - __int_stack_bottom);
}

}  // namespace dos
}  // namespace platform

// Entered from start.asm once memory is set up.
extern "C" [[noreturn]] void DosPlatformStart() {
  for (auto* constructor = __init_array_start; constructor != __init_array_end; ++constructor)
    (*constructor)();
  platform::dos::StartInterrupts();
  platform::dos::StartRuntime();
  ProgramMain();
  platform::Exit(0);
}
