#pragma once
// Test support for the DOS side and the launcher: a fresh virtual PC whose drive C: is an empty
// temporary folder, and small helpers to put files into it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../host_test_support.h"
#include "launcher/launcher.h"
#include "machine/keyboard.h"
#include "platform/host/host.h"

namespace spine_test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "spine-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& content,
                      fs::perms perms = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, perms);
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void CopyProgram(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms(0755));
}

inline fs::path TestProgram(const std::string& name) {
  return fs::path(TEST_BIN_DIR) / name;
}

// A machine whose C: is an empty folder of its own (the drive table is made at the first file
// operation, from the current directory).
class DosTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(c_.Path());
    test_support::MachineTest::SetUp();
  }
  void TearDown() override { fs::current_path(old_cwd_); }
  const fs::path& C() const { return c_.Path(); }

 private:
  TempFolder c_;
  fs::path old_cwd_;
};

// The launcher's start-up and main sequence in this process with these keys waiting; its exit
// code (-1 when it returns without ending the program).
inline int RunLauncherInProcess(std::initializer_list<uint16_t> keys) {
  for (uint16_t key : keys) machine::PushKey(key);
  try {
    launcher::StartLauncher();
    launcher::RunLauncher();
  } catch (const platform::host::ProgramEnded& end) {
    return end.code;
  }
  return -1;
}

}  // namespace spine_test
