#pragma once
// What the fuzz targets share: the libFuzzer entry points, a failure that the fuzzer reports as a
// crash, and a folder of their own that becomes drive C: of the virtual PC.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// A broken expectation: abort, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* target, const std::string& what) {
  fprintf(stderr, "%s: %s\n", target, what.c_str());
  fflush(stderr);
  abort();
}

// An empty folder of this process as the current directory (the virtual PC's drive C:), removed
// again when the process ends.
inline void EnterOwnFolder() {
  static std::string folder;
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) Fail("fuzz", "cannot make a temporary folder");
  folder = pattern;
  std::filesystem::current_path(folder);
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
}

}  // namespace fuzz
