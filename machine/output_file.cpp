#include "machine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace machine {
namespace {

constexpr int kMostLinks = 40;

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path finally names, following symbolic links (also to a file not there yet).
bool FollowLinks(std::string path, std::string& target) {
  for (int i = 0; i < kMostLinks; ++i) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = path;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0) return false;
    const std::string to(link, size_t(n));
    path = to[0] == '/' ? to : Folder(path) + "/" + to;
  }
  errno = ELOOP;
  return false;
}

bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b;
  return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Fail(const std::string& why) {
  error_ = why;
  return false;
}

bool OutputFile::Open(const std::string& path, const std::vector<std::string>& inputs) {
  Abandon();
  error_.clear();
  streaming_ = false;
  name_ = path == "-" ? "standard output" : path;
  if (path.empty()) return Fail("no file name");
  if (path == "-") {
    const int fd = dup(STDOUT_FILENO);
    file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file_) return Fail(std::string("cannot write: ") + std::strerror(errno));
    streaming_ = true;
    return true;
  }
  if (!FollowLinks(path, target_))
    return Fail(std::string("cannot follow the link: ") + std::strerror(errno));
  struct stat st;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists) {
    for (const std::string& input : inputs)
      if (SameFile(st, input)) return Fail("is the input file; not written over");
    if (S_ISDIR(st.st_mode)) return Fail("is a directory");
    if (S_ISBLK(st.st_mode)) return Fail("is a block device; not written");
    if (!S_ISREG(st.st_mode)) {  // FIFO, character device, socket: a stream
      const int fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
      if (!file_) return Fail(std::string("cannot write: ") + std::strerror(errno));
      streaming_ = true;
      return true;
    }
  }
  part_ = target_ + ".part";
  int fd = open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left by a run that was killed: ours to replace, if it is a plain file.
    struct stat old;
    if (lstat(part_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) unlink(part_.c_str());
    fd = open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    const std::string why = std::strerror(errno);
    part_.clear();
    return Fail("cannot create it: " + why);
  }
  if (exists) fchmod(fd, st.st_mode & 07777);  // the new file keeps the old one's permissions
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    Abandon();
    return Fail(std::string("cannot write: ") + std::strerror(errno));
  }
  return true;
}

bool OutputFile::Commit() {
  if (!file_) return Fail("not open");
  const bool flushed = std::fflush(file_) == 0;
  const std::string why = std::strerror(errno);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) {
    if (!part_.empty()) unlink(part_.c_str());
    part_.clear();
    return Fail("cannot write: " + (flushed ? std::string(std::strerror(errno)) : why));
  }
  if (streaming_) return true;
  if (std::rename(part_.c_str(), target_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    unlink(part_.c_str());
    part_.clear();
    return Fail("cannot put the file in place: " + reason);
  }
  part_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!part_.empty()) unlink(part_.c_str());
  part_.clear();
}

std::string WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                           const std::vector<std::string>& inputs) {
  OutputFile out;
  if (!out.Open(path, inputs)) return out.error();
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size())
    return std::string("cannot write: ") + std::strerror(errno);
  if (!out.Commit()) return out.error();
  return "";
}

std::string AbsolutePath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string result = resolved;
  free(resolved);
  return result;
}

}  // namespace machine
