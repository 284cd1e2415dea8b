// The run-time library's error state: the file layer's I/O result and the pending DOS error.
// After a failed file operation the next ones do nothing until the result has been taken.
#include "platform/dos.h"
#include "platform/runtime.h"

namespace platform {
namespace {

constexpr uint16_t kStandardInput = 0;
constexpr uint16_t kLastStandardHandle = 4;  // DOS's handles 0 to 4 are the standard devices

uint16_t io_result = 0;
uint16_t pending_dos_error = 0;

}  // namespace

void FileOpen(const Str& name, uint8_t access, uint16_t& handle) {
  if (io_result) return;
  if (name.Empty()) {
    handle = kStandardInput;
    return;
  }
  io_result = DosOpen(name.CStr(), access, handle);
}

void FileClose(uint16_t handle) {
  if (io_result) return;
  if (handle <= kLastStandardHandle) return;  // the standard handles stay open
  io_result = DosClose(handle);
}

uint16_t TakeIoResult() {
  uint16_t result = io_result;
  io_result = 0;
  return result;
}

uint16_t& PendingDosError() {
  return pending_dos_error;
}

}  // namespace platform
