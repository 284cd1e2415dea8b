#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../host_test_support.h"
#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

class FileWriteTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir = fs::temp_directory_path() / ("file-write-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    old = fs::current_path();
    fs::current_path(dir);  // the host's current directory is drive C:
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(dir);
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir, old;
};

TEST_F(FileWriteTest, CreateWritesANewFileAndEmptiesAnOldOne) {
  const struct {
    const char* dos;
    const char* host;
  } cases[] = {{"cues1.txt", "CUES1.TXT"}, {"C:\\SUB\\log.txt", "sub/LOG.TXT"}};
  for (auto c : cases) {
    for (const char* text : {"first run, longer", "second"}) {
      uint16_t handle = 0, done = 0;
      ASSERT_EQ(platform::DosCreate(c.dos, handle), 0) << c.dos;
      ASSERT_EQ(platform::DosWriteNear(handle, text, uint16_t(strlen(text)), done), 0);
      EXPECT_EQ(done, strlen(text));
      ASSERT_EQ(platform::DosClose(handle), 0);
    }
    EXPECT_EQ(Read(dir / c.host), "second") << c.dos;
  }
}

TEST_F(FileWriteTest, CreateInAMissingFolderAndWriteToAReadHandleFail) {
  uint16_t handle = 0, done = 0;
  EXPECT_EQ(platform::DosCreate("C:\\NOWHERE\\x.txt", handle), 3);
  ASSERT_EQ(platform::DosCreate("r.txt", handle), 0);
  platform::DosClose(handle);
  ASSERT_EQ(platform::DosOpen("r.txt", 0, handle), 0);
  EXPECT_EQ(platform::DosWriteNear(handle, "x", 1, done), 5);
  EXPECT_EQ(done, 0);
}

}  // namespace
