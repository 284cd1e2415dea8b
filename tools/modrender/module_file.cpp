#include "tools/modrender/module_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace modrender {
namespace {

constexpr size_t kReadBytes = 1 << 16;

}  // namespace

ModuleFile ReadModuleFile(const std::string& path) {
  ModuleFile file;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.error = std::string("cannot read it: ") + std::strerror(errno);
    return file;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    file.error = "is a directory";
    return file;
  }
  for (;;) {
    const size_t have = file.bytes.size();
    file.bytes.resize(have + kReadBytes);
    const ssize_t n = read(fd, file.bytes.data() + have, kReadBytes);
    if (n < 0 && errno == EINTR) {
      file.bytes.resize(have);
      continue;
    }
    file.bytes.resize(have + size_t(std::max<ssize_t>(n, 0)));
    if (n == 0) break;
    if (n < 0) {
      file.error = std::string("cannot read it: ") + std::strerror(errno);
      close(fd);
      return file;
    }
  }
  close(fd);
  file.check = CheckModule(file.bytes);
  if (!file.check.ok) file.error = file.check.error;
  return file;
}

TemporaryModule::TemporaryModule(const std::vector<uint8_t>& bytes) {
  std::string pattern = (std::filesystem::temp_directory_path() / "modrender.XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error_ = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return;
  }
  folder_ = pattern;
  path_ = folder_ + "/MODULE.MOD";
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    if (f) std::fclose(f);
  }
}

void TemporaryModule::Remove() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

}  // namespace modrender
