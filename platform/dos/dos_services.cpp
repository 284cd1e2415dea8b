// DOS memory blocks and files (interrupt 21h). On failure DOS sets the carry flag and leaves its
// error code in AX.
#include "platform/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace {

uint16_t Result(uint8_t flags, const dos::DosRegs& r) {
  return (flags & dos::kCarryFlag) ? uint16_t(r.eax) : 0;
}

}  // namespace

uint16_t DosAllocate(uint16_t paragraphs, uint16_t& segment) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x4800;
  r.ebx = paragraphs;
  uint16_t error = Result(dos::Call(0x21, r), r);
  segment = error ? uint16_t(r.ebx) : uint16_t(r.eax);
  return error;
}

uint16_t DosRelease(uint16_t segment) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x4900;
  r.es = segment;
  return Result(dos::Call(0x21, r), r);
}

uint16_t DosResize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x4A00;
  r.es = segment;
  r.ebx = paragraphs;
  uint16_t error = Result(dos::Call(0x21, r), r);
  if (error) largest = uint16_t(r.ebx);
  return error;
}

uint16_t DosOpen(const char* path, uint8_t access, uint16_t& handle) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x3D00u | access;
  r.edx = dos::Near(path);
  uint16_t error = Result(dos::Call(0x21, r), r);
  if (!error) handle = uint16_t(r.eax);
  return error;
}

uint16_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x3F00;
  r.ebx = handle;
  r.ecx = count;
  r.ds = FarSegment(buffer);
  r.edx = FarOffset(buffer);
  uint16_t error = Result(dos::Call(0x21, r), r);
  done = error ? 0 : uint16_t(r.eax);
  return error;
}

uint16_t DosReadNear(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  return DosRead(handle, MakeFar(dos::OwnSegment(), uint16_t(dos::Near(buffer))), count, done);
}

uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x4200u | origin;
  r.ebx = handle;
  r.ecx = uint16_t(uint32_t(offset) >> 16);
  r.edx = uint16_t(offset);
  uint16_t error = Result(dos::Call(0x21, r), r);
  if (!error) position = (uint32_t(uint16_t(r.edx)) << 16) | uint16_t(r.eax);
  return error;
}

uint16_t DosClose(uint16_t handle) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x3E00;
  r.ebx = handle;
  return Result(dos::Call(0x21, r), r);
}

uint16_t DosCreate(const char* path, uint16_t& handle) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x3C00;
  r.ecx = 0;  // normal attributes
  r.edx = dos::Near(path);
  uint16_t error = Result(dos::Call(0x21, r), r);
  if (!error) handle = uint16_t(r.eax);
  return error;
}

uint16_t DosWriteNear(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  dos::DosRegs r = dos::NewRegs();
  r.eax = 0x4000;
  r.ebx = handle;
  r.ecx = count;
  r.edx = dos::Near(buffer);
  uint16_t error = Result(dos::Call(0x21, r), r);
  done = error ? 0 : uint16_t(r.eax);
  return error;
}

}  // namespace platform
