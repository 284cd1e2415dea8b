#pragma once
// Writing files from the dos build's test programs and tools (the system itself never writes).
// Numbers become text through util::IntToStr.
#include <cstdint>

#include "platform/dos/dos_internal.h"
#include "platform/str.h"

namespace dos_tools {

// A file created (or emptied) for writing; handle 0 when it could not be.
inline uint16_t CreateFile(const char* path) {
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x3C00;
  r.ecx = 0;
  r.edx = platform::dos::Near(path);
  if (platform::dos::Call(0x21, r) & platform::dos::kCarryFlag) return 0;
  return uint16_t(r.eax);
}

// An existing file opened for writing at its end, or a new one; handle 0 when neither works.
inline uint16_t AppendFile(const char* path) {
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x3D01;
  r.edx = platform::dos::Near(path);
  if (platform::dos::Call(0x21, r) & platform::dos::kCarryFlag) return CreateFile(path);
  uint16_t handle = uint16_t(r.eax);
  r = platform::dos::NewRegs();
  r.eax = 0x4202;
  r.ebx = handle;
  platform::dos::Call(0x21, r);
  return handle;
}

inline void WriteBytes(uint16_t handle, const void* bytes, uint16_t count) {
  if (!handle || !count) return;
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x4000;
  r.ebx = handle;
  r.ecx = count;
  r.edx = platform::dos::Near(bytes);
  platform::dos::Call(0x21, r);
}

inline void WriteText(uint16_t handle, const platform::Str& text) {
  WriteBytes(handle, text.CStr(), uint16_t(text.Length()));
}

inline void WriteLine(uint16_t handle, const platform::Str& text) {
  WriteText(handle, text);
  WriteBytes(handle, "\r\n", 2);
}

inline void CloseFile(uint16_t handle) {
  if (!handle) return;
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x3E00;
  r.ebx = handle;
  platform::dos::Call(0x21, r);
}

}  // namespace dos_tools
