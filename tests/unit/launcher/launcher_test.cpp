// The launcher's main sequence run in the test process, with stand-in parts as real child
// programs on the same virtual PC.
#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/handshake.h"
#include "machine/bios_data.h"
#include "machine/dos_files.h"
#include "machine/dos_memory.h"
#include "machine/keyboard.h"
#include "machine/port_bus.h"
#include "machine/timer.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "platform/interrupts.h"
#include "player/player.h"
#include "spine_test_support.h"
#include "tools/modfile/mod_writer.h"

namespace {

namespace fs = spine_test::fs;
using spine_test::CopyProgram;
using spine_test::TestProgram;
using spine_test::WriteFile;
using test_support::ScreenRow;

const char* const kPrompt = "GUS base port, choose free port for no sound(2x0)?";
const char* const kProgress = "Loading windows application manager...";

// What a stand-in part wrote about its run.
struct PartReport {
  std::string arg0, args;
  int launched = 0;
  long long sync = 0;
  int order = 0, row = 0, cue = 0, later_order = 0, later_row = 0, marker = 0;
};

std::vector<PartReport> ReadReports(const fs::path& log) {
  std::vector<PartReport> reports;
  std::istringstream lines(spine_test::ReadFile(log));
  std::string line;
  while (std::getline(lines, line)) {
    PartReport r;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      size_t eq = word.find('=');
      std::string key = word.substr(0, eq), value = word.substr(eq + 1);
      if (key == "arg0")
        r.arg0 = value;
      else if (key == "args")
        r.args = value;
      else if (key == "launched")
        r.launched = std::stoi(value);
      else if (key == "sync")
        r.sync = std::stoll(value);
      else if (key == "order")
        r.order = std::stoi(value);
      else if (key == "row")
        r.row = std::stoi(value);
      else if (key == "cue")
        r.cue = std::stoi(value);
      else if (key == "later_order")
        r.later_order = std::stoi(value);
      else if (key == "later_row")
        r.later_row = std::stoi(value);
      else if (key == "marker")
        r.marker = std::stoi(value);
    }
    reports.push_back(r);
  }
  return reports;
}

std::string Screen() {
  std::string text;
  for (int row = 0; row < 25; ++row) text += ScreenRow(row) + "\n";
  return text;
}

class LauncherTest : public spine_test::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    log_ = C() / "log.txt";
    setenv("STANDIN_LOG", log_.c_str(), 1);
    setenv("STANDIN_SPEND_READS", "30000", 1);
    unsetenv("ULTRASND");
    bios_clock_ = platform::GetVector(8);
  }
  int Run(std::initializer_list<uint16_t> keys) { return spine_test::RunLauncherInProcess(keys); }
  // A fresh machine for another run in the same test.
  void Reboot() {
    machine::Boot();
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    bios_clock_ = platform::GetVector(8);
  }
  void PutModule(const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(fs::path(SOURCE_DIR) / "data" / "rua-tem.mod", dir / "rua-tem.mod");
  }
  void PutStandIns(const fs::path& dir, std::initializer_list<int> parts) {
    for (int n : parts)
      CopyProgram(TestProgram("standin_part"), dir / (std::to_string(n) + ".exe"));
  }
  // Nothing of the run left on the timer: the BIOS clock at its normal rate.
  void ExpectTimerAsFound() {
    EXPECT_EQ(platform::GetVector(8), bios_clock_);
    EXPECT_EQ(machine::TimerDivisor(), 65536u);
  }
  fs::path log_;
  platform::FarPtr bios_clock_ = 0;
};

TEST_F(LauncherTest, AKeyThatIsNoDigitEndsTheRunWithoutTouchingAnything) {
  const uint16_t keys[] = {'x', ' ', machine::kKeyEnter, machine::kKeyEscape, 0x3B00 /* F1 */,
                           '/', ':'};
  for (uint16_t key : keys) {
    Reboot();
    uint16_t free_before = machine::LargestFreeBlock();
    machine::StartPortRecording();
    EXPECT_EQ(Run({key}), 0) << key;
    EXPECT_TRUE(machine::RecordedPortAccesses().empty()) << key;
    machine::StopPortRecording();
    EXPECT_EQ(Screen(), std::string(kPrompt) + "\nAsswipe...\n" + std::string(23, '\n')) << key;
    EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 2) << key;  // below them
    EXPECT_EQ(machine::LargestFreeBlock(), free_before) << key;
    EXPECT_EQ(platform::GetVector(8), bios_clock_) << key;
  }
}

TEST_F(LauncherTest, ADigitChoosesThePortAndAMissingModuleEndsTheRun) {
  struct {
    uint16_t key;
    uint16_t port;
  } cases[] = {{'0', 0x200}, {'2', 0x220}, {'9', 0x290}};
  for (auto c : cases) {
    Reboot();
    setenv("ULTRASND", "240,1,1,5,5", 1);  // the prompt's answer wins over the environment
    machine::StartPortRecording();
    EXPECT_EQ(Run({c.key}), 0);
    EXPECT_EQ(*player::PlayerInfo.Port, c.port);
    bool card_reset = false;
    for (const auto& access : machine::RecordedPortAccesses())
      if (access.write && access.port >= c.port && access.port <= c.port + 0x10F) card_reset = true;
    EXPECT_TRUE(card_reset) << c.port;
    machine::StopPortRecording();
    EXPECT_NE(ScreenRow(0).find(" : Cannot find file(rua-tem.mod)."), std::string::npos)
        << Screen();
    ExpectTimerAsFound();
  }
  EXPECT_FALSE(fs::exists(log_));
}

// The launcher seeds the random generator from the time of day when it starts, so the title of
// its fatal screen changes from one start to the next (nine titles). Each start begins here with
// the generator as a freshly started program has it: unseeded, the titles would all be the same.
TEST_F(LauncherTest, EachStartUpSeedsTheFatalScreensTitleFromTheClock) {
  std::set<std::string> titles;
  for (int run = 0; run < 8; ++run) {
    Reboot();
    platform::host::SetRandomSeed(0);
    EXPECT_EQ(Run({'2'}), 0);
    const std::string row = ScreenRow(0);
    const size_t end = row.find(" : Cannot find file(rua-tem.mod).");
    ASSERT_NE(end, std::string::npos) << Screen();
    titles.insert(row.substr(0, end));
    usleep(1500);  // another time of day for the next start
  }
  EXPECT_GE(titles.size(), 2u) << "the same title at every start: " << *titles.begin();
}

TEST_F(LauncherTest, SixPartsRunInOrderAndShareOneRecordWithTheLauncher) {
  spine_test::TempFolder d;
  ASSERT_TRUE(machine::MountDrive('D', d.Path()));
  PutModule(d.Path() / "code" / "data" / "sable");
  PutStandIns(d.Path() / "code" / "exe", {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Run({'2'}), 0);

  std::vector<PartReport> parts = ReadReports(log_);
  ASSERT_EQ(parts.size(), 6u);
  platform::FarPtr record = launcher::SyncPtr;
  EXPECT_EQ(platform::FarOffset(record), 0);
  // A DOS block of its own: one paragraph of the launcher's.
  uint32_t mcb = uint32_t(platform::FarSegment(record) - 1) << 4;
  EXPECT_EQ(machine::MemWord(mcb + 1), machine::CurrentPsp());
  EXPECT_EQ(machine::MemWord(mcb + 3), 1);
  for (size_t i = 0; i < parts.size(); ++i) {
    const PartReport& p = parts[i];
    EXPECT_EQ(p.arg0, "D:\\CODE\\EXE\\" + std::to_string(i + 1) + ".EXE");
    EXPECT_EQ(p.args, "CCWBTFMJJPI|" + std::to_string(int32_t(record)));
    EXPECT_EQ(p.launched, 1);
    EXPECT_EQ(p.sync, int32_t(record));
    // The relay wrote the song's position into the record while the part ran.
    EXPECT_GE(p.later_order, 1) << i;
    EXPECT_GE(p.later_row, 1) << i;
    EXPECT_LE(p.later_row, 64) << i;
    if (i > 0) {
      EXPECT_EQ(p.marker, parts[i - 1].marker + 1);
    }
  }
  EXPECT_EQ(machine::MemWord(platform::FarLinear(record) + 6), uint16_t(parts[5].marker + 1));
  EXPECT_EQ(Screen().substr(0, 100),
            std::string(kPrompt) + "\n" + kProgress + "\n" + std::string(10, '\n'));
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition), 0);       // column 1
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 21);  // line 22
  ExpectTimerAsFound();
}

TEST_F(LauncherTest, AMissingPartEndsTheRunAfterThePartsBeforeIt) {
  PutModule(C());
  PutStandIns(C(), {1, 2, 3, 5, 6});
  EXPECT_EQ(Run({'2'}), 0);
  std::vector<PartReport> parts = ReadReports(log_);
  ASSERT_EQ(parts.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(parts[size_t(i)].arg0, "C:\\" + std::to_string(i + 1) + ".EXE");
  EXPECT_NE(ScreenRow(0).find(" : Cannot find file(4.exe)."), std::string::npos) << Screen();
  ExpectTimerAsFound();  // the relay and the player came off through their exit procedures
}

TEST_F(LauncherTest, PartsThatCannotRunOrCrashArePassedOver) {
  PutModule(C());
  PutStandIns(C(), {1, 4, 6});
  CopyProgram(TestProgram("crashing_part"), C() / "2.exe");
  WriteFile(C() / "3.exe", "MZ", fs::perms(0644));
  WriteFile(C() / "5.exe", std::string("\x01\x02\x03", 3), fs::perms(0755));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({'2'}), 0);
  testing::internal::GetCapturedStderr();
  std::vector<PartReport> parts = ReadReports(log_);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].arg0, "C:\\1.EXE");
  EXPECT_EQ(parts[1].arg0, "C:\\4.EXE");
  EXPECT_EQ(parts[2].arg0, "C:\\6.EXE");
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 21);
  ExpectTimerAsFound();
}

TEST_F(LauncherTest, AModuleThatFailsToLoadLeavesThePartsWithoutMusic) {
  // An 8-channel module whose order table names pattern 63: 128 KiB of patterns, more than the
  // DOS memory left, which still holds the record and a part.
  modfile::Module module;
  module.tag = "8CHN";
  module.orders = {63};
  std::vector<uint8_t> bytes = modfile::WriteMod(module);
  bytes.resize(modfile::LayoutOf(module).pattern_data);
  WriteFile(C() / "rua-tem.mod", std::string(bytes.begin(), bytes.end()));
  PutStandIns(C(), {1, 2, 3, 4, 5, 6});
  setenv("STANDIN_SPEND_READS", "200000", 1);  // a few interrupts at the BIOS clock's rate
  uint16_t filler = 0;
  ASSERT_EQ(platform::DosAllocate(uint16_t(machine::LargestFreeBlock() - 6000), filler), 0);
  EXPECT_EQ(Run({'2'}), 0);
  EXPECT_EQ(*player::PlayerInfo.Error, 3);
  std::vector<PartReport> parts = ReadReports(log_);
  ASSERT_EQ(parts.size(), 6u);
  for (const auto& p : parts) {
    EXPECT_EQ(p.later_order, 0);
    EXPECT_EQ(p.later_row, 64);
    EXPECT_EQ(p.cue, 0);
  }
  ExpectTimerAsFound();
}

}  // namespace
