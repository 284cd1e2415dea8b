#pragma once
// How every file the project writes reaches its target. A regular file (or a new one) is written
// beside its target, as NAME.part, and renamed over it only when complete, so a failed or stopped
// run leaves what was there. A FIFO, a terminal or another character device, and "-" (standard
// output) are written straight through, as a stream. A symbolic link's target is written; the
// link stays. A directory, a block device, and any file given as an input of the same run are
// refused before anything is written.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace machine {

// `path` made absolute with links resolved, for the report of where a file went; as given when it
// cannot be resolved.
std::string AbsolutePath(const std::string& path);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // abandons an unfinished file

  // Opens `path` for writing; `inputs` are files that must not be written over. On failure,
  // error() says why in a few words that follow the file's name ("is a directory").
  bool Open(const std::string& path, const std::vector<std::string>& inputs = {});
  std::FILE* stream() const { return file_; }
  // Written straight through: no going back to rewrite what was written.
  bool streaming() const { return streaming_; }
  // Ends the file: renames it into place, or closes the stream.
  bool Commit();
  // Drops an unfinished regular file (the target stays as it was); closes a stream.
  void Abandon();

  const std::string& error() const { return error_; }
  // The name to give in messages: the path as given, "standard output" for "-".
  const std::string& name() const { return name_; }

 private:
  bool Fail(const std::string& why);

  std::FILE* file_ = nullptr;
  bool streaming_ = false;
  std::string name_, target_, part_, error_;
};

// Writes `bytes` to `path` by the rules above; "" or why not.
std::string WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                           const std::vector<std::string>& inputs = {});

}  // namespace machine
