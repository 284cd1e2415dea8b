// A module file as the tools take it: read whole, checked before the player sees it, and handed
// to the virtual PC as exactly those bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/modrender/module_check.h"

namespace modrender {

struct ModuleFile {
  std::string error;  // one line, when the file is refused: "is a directory", "not a MOD file: .."
  std::vector<uint8_t> bytes;
  ModuleCheck check;  // when there is no error: ok, with the module's facts and any warnings
};

// Reads and checks the file at `path` (any name; a FIFO is read to its end).
ModuleFile ReadModuleFile(const std::string& path);

// The player opens DOS paths: the module goes to a folder of its own under an 8.3 name, so the
// player reads exactly these bytes whatever the host file was called.
class TemporaryModule {
 public:
  explicit TemporaryModule(const std::vector<uint8_t>& bytes);
  ~TemporaryModule() { Remove(); }
  TemporaryModule(const TemporaryModule&) = delete;
  TemporaryModule& operator=(const TemporaryModule&) = delete;
  void Remove();
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::string folder_, path_, error_;
};

}  // namespace modrender
