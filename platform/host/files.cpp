// The DOS file services on the virtual PC's drives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "machine/dos_files.h"
#include "machine/machine.h"
#include "platform/dos.h"
#include "platform/far_memory.h"
#include "platform/runtime.h"

namespace platform {
namespace {

// DOS's handles 0 to 4 are the standard devices; files get the next free ones, up to DOS's
// default of 20 per program.
constexpr uint16_t kFirstFileHandle = 5;
constexpr uint16_t kHandleCount = 20;

struct OpenFile {
  int fd = -1;
  uint8_t access = 0;
};
OpenFile handles[kHandleCount];

OpenFile* FileOf(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount || handles[handle].fd < 0) return nullptr;
  return &handles[handle];
}

// There is no write service, so the host file is only ever read; an open for writing is checked
// against the file's write permission, which DOS's read-only attribute stands for. The permission
// bits count even for root, for whom the host would otherwise allow everything.
bool Writable(const std::string& host, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && access(host.c_str(), W_OK) == 0;
}

}  // namespace

uint16_t DosOpen(const char* path, uint8_t access_mode, uint16_t& handle) {
  machine::Poll();
  uint8_t access = access_mode & 7;
  if (access > 2) return platform::kDosInvalidAccess;
  machine::ResolvedPath file = machine::ResolveDosPath(path);
  if (file.error) return file.error;
  struct stat st;
  if (file.directory || stat(file.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return platform::kDosAccessDenied;
  if (access != 0 && !Writable(file.host, st)) return platform::kDosAccessDenied;
  uint16_t free = kFirstFileHandle;
  while (free < kHandleCount && handles[free].fd >= 0) ++free;
  if (free == kHandleCount) return platform::kDosTooManyOpenFiles;
  int fd = open(file.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? platform::kDosFileNotFound : platform::kDosAccessDenied;
  handles[free] = OpenFile{fd, access};
  handle = free;
  return 0;
}

uint16_t DosReadNear(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  machine::Poll();
  done = 0;
  if (handle < kFirstFileHandle) return 0;  // the standard devices give nothing to read
  OpenFile* file = FileOf(handle);
  if (!file) return platform::kDosInvalidHandle;
  if (file->access == 1) return platform::kDosAccessDenied;
  size_t total = 0;
  while (total < count) {
    ssize_t n = read(file->fd, static_cast<uint8_t*>(buffer) + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return platform::kDosAccessDenied;
    if (n == 0) break;
    total += size_t(n);
  }
  done = uint16_t(total);
  return 0;
}

uint16_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  std::vector<uint8_t> bytes(count);
  uint16_t error = DosReadNear(handle, bytes.data(), count, done);
  if (done) CopyToFar(buffer, bytes.data(), done);
  return error;
}

uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position) {
  machine::Poll();
  OpenFile* file = FileOf(handle);
  if (!file) return platform::kDosInvalidHandle;
  if (origin > 2) return 1;  // invalid function
  off_t r = lseek(file->fd, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
  if (r < 0) return platform::kDosSeekError;
  position = uint32_t(r);
  return 0;
}

uint16_t DosClose(uint16_t handle) {
  machine::Poll();
  OpenFile* file = FileOf(handle);
  if (!file) return platform::kDosInvalidHandle;
  close(file->fd);
  *file = OpenFile{};
  return 0;
}

uint16_t DosCreate(const char* path, uint16_t& handle) {
  machine::Poll();
  std::string dos = path;
  size_t split = dos.find_last_of("\\:");
  std::string directory = split == std::string::npos ? "" : dos.substr(0, split + 1);
  std::string name = split == std::string::npos ? dos : dos.substr(split + 1);
  if (name.empty()) return platform::kDosPathNotFound;
  std::string host;
  machine::ResolvedPath existing = machine::ResolveDosPath(dos);
  if (!existing.error) {
    if (existing.directory) return platform::kDosAccessDenied;
    host = existing.host;
  } else {
    machine::ResolvedPath folder = machine::ResolveDosPath(directory.empty() ? "." : directory);
    if (folder.error || !folder.directory) return platform::kDosPathNotFound;
    host = folder.host + "/" + machine::DosName(name);
  }
  uint16_t free = kFirstFileHandle;
  while (free < kHandleCount && handles[free].fd >= 0) ++free;
  if (free == kHandleCount) return platform::kDosTooManyOpenFiles;
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return platform::kDosAccessDenied;
  handles[free] = OpenFile{fd, 1};
  handle = free;
  return 0;
}

uint16_t DosWriteNear(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  machine::Poll();
  done = 0;
  OpenFile* file = FileOf(handle);
  if (!file) return platform::kDosInvalidHandle;
  if (file->access == 0) return platform::kDosAccessDenied;
  ssize_t n = write(file->fd, buffer, count);
  if (n < 0) return platform::kDosAccessDenied;
  done = uint16_t(n);
  return 0;
}

// The run-time library's way: after an error every file operation is skipped until the I/O
// result has been taken.
}  // namespace platform
