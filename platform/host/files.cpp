#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "machine/machine.h"
#include "platform/dos.h"
#include "platform/far_memory.h"
#include "platform/runtime.h"

namespace platform {
namespace {

uint16_t io_result = 0;

// Interim path mapping (drive letters dropped, backslashes turned round) until drive mounts land.
std::string HostPath(const char* dos_path) {
  std::string path = dos_path;
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

uint16_t DosOpen(const char* path, uint8_t access, uint16_t& handle) {
  machine::Poll();
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  int fd = open(HostPath(path).c_str(), flags);
  if (fd < 0) return kDosFileNotFound;
  handle = uint16_t(fd);
  return 0;
}

uint16_t DosReadNear(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  machine::Poll();
  ssize_t n = read(handle, buffer, count);
  done = n > 0 ? uint16_t(n) : 0;
  return n < 0 ? 5 : 0;
}

uint16_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  std::string bytes(count, '\0');
  uint16_t error = DosReadNear(handle, bytes.data(), count, done);
  if (done) CopyToFar(buffer, bytes.data(), done);
  return error;
}

uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position) {
  machine::Poll();
  off_t r = lseek(handle, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
  if (r < 0) return 6;
  position = uint32_t(r);
  return 0;
}

uint16_t DosClose(uint16_t handle) {
  machine::Poll();
  return close(handle) == 0 ? 0 : 6;
}

void FileOpen(const Str& name, uint8_t access, uint16_t& handle) {
  if (name.Empty()) {
    handle = 0;  // standard input
    io_result = 0;
    return;
  }
  io_result = DosOpen(name.CStr(), access, handle);
}

void FileClose(uint16_t handle) {
  if (handle <= 2) return;  // the standard handles stay open
  uint16_t error = DosClose(handle);
  if (!io_result) io_result = error;
}

uint16_t TakeIoResult() {
  uint16_t result = io_result;
  io_result = 0;
  return result;
}

}  // namespace platform
