// Fuzz target: the split of DOS paths into directory, name and extension, against a model.
#include <string>

#include "fuzz_support.h"
#include "platform/str.h"
#include "reference.h"
#include "util/dos_path.h"

namespace {

constexpr const char* kTarget = "path_split";

[[noreturn]] void Fail(const std::string& what) { fuzz::Fail(kTarget, what); }

std::string Text(const platform::Str& s) { return std::string(s.CStr(), size_t(s.Length())); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = reference::Cut(std::string(reinterpret_cast<const char*>(data), size), 255);
  platform::Str str(path.data(), int(path.size()));
  reference::PathParts expected = reference::SplitPath(path);
  if (Text(util::ExtractDir(str)) != expected.dir) Fail("ExtractDir of \"" + path + "\"");
  if (Text(util::ExtractName(str)) != expected.name) Fail("ExtractName of \"" + path + "\"");
  if (Text(util::ExtractExt(str)) != expected.ext) Fail("ExtractExt of \"" + path + "\"");
  return 0;
}
