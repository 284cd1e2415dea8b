// The launcher as a whole program: build/bin/launch run in a folder of its own on the virtual
// clock, keys from a pipe, stand-in parts copied in as 1.exe..6.exe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../launcher/spine_test_support.h"
#include "tools/modfile/mod_writer.h"

extern char** environ;

namespace {

namespace fs = spine_test::fs;
using spine_test::CopyProgram;
using spine_test::ReadFile;
using spine_test::TestProgram;
using spine_test::WriteFile;

const std::string kPrompt = "GUS base port, choose free port for no sound(2x0)?";
const std::string kProgress = "Loading windows application manager...";
const std::string kTitles =
    "(Congratulations|Error|Fatal sucker|Ooops|You-know-what|Hehe|Sucker|Hrmpf|Yaahoooo)";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

struct Ended {
  int exit_code = -1;
  std::string out, err;
};

// Runs `program` in `folder` with `keys` on a pipe as standard input.
Ended RunProgram(const fs::path& program, const fs::path& folder, const std::string& keys,
                 const std::map<std::string, std::string>& settings) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name.rfind("VPC_", 0) == 0 || name.rfind("STANDIN_", 0) == 0 || name == "ULTRASND")
      continue;
    env_strings.push_back(entry);
  }
  env_strings.push_back("VPC_CLOCK=virtual");
  for (const auto& [name, value] : settings) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int keys_pipe[2];
  EXPECT_EQ(pipe(keys_pipe), 0);
  EXPECT_EQ(write(keys_pipe[1], keys.data(), keys.size()), ssize_t(keys.size()));
  close(keys_pipe[1]);
  fs::path out = folder / ".." / "stdout.txt", err = folder / ".." / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, keys_pipe[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid;
  Ended ended;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(keys_pipe[0]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << path;
    return ended;
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the launcher did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ended.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.out = ReadFile(out);
  ended.err = ReadFile(err);
  return ended;
}

// A run's place: an empty current directory (drive C:) and, outside it, a folder with a copy of
// the launcher, so that "beside the launcher" is a place the test controls.
class LaunchTest : public ::testing::Test {
 protected:
  fs::path Here() const { return top_.Path() / "here"; }
  fs::path LauncherFolder() const { return top_.Path() / "bin"; }
  fs::path Log() const { return top_.Path() / "log.txt"; }
  void SetUp() override {
    fs::create_directories(Here());
    CopyProgram(fs::path(BIN_DIR) / "launch", LauncherFolder() / "launch");
  }
  Ended Launch(const std::string& keys, std::map<std::string, std::string> settings = {}) {
    settings["STANDIN_LOG"] = Log().string();
    return RunProgram(LauncherFolder() / "launch", Here(), keys, settings);
  }
  void PutModule(const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(fs::path(SOURCE_DIR) / "data" / "rua-tem.mod", dir / "rua-tem.mod");
  }
  void PutStandIns(const fs::path& dir, std::initializer_list<int> parts) {
    for (int n : parts)
      CopyProgram(TestProgram("standin_part"), dir / (std::to_string(n) + ".exe"));
  }
  // Argument 0 and the arguments of each part that ran, in order.
  std::vector<std::string> PartsRun() {
    std::vector<std::string> runs;
    std::istringstream lines(ReadFile(Log()));
    std::string line;
    while (std::getline(lines, line)) runs.push_back(line.substr(0, line.find(" launched")));
    return runs;
  }

 private:
  spine_test::TempFolder top_;
};

TEST_F(LaunchTest, AKeyThatIsNoDigitGetsTheAnswerBelowThePrompt) {
  Ended run = RunProgram(fs::path(BIN_DIR) / "launch", Here(), "x", {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kPrompt + "\nAsswipe...\n");
}

TEST_F(LaunchTest, WithoutTheModuleTheRunEndsOnTheErrorScreen) {
  Ended run = Launch("2");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(std::regex_match(run.out,
                               std::regex(kTitles + " : Cannot find file\\(rua-tem\\.mod\\)\\.\n")))
      << run.out;
  EXPECT_FALSE(fs::exists(Log()));
}

TEST_F(LaunchTest, SixPartsRunInOrderWithTheSameCommandLine) {
  PutModule(Here());
  PutStandIns(Here(), {1, 2, 3, 4, 5, 6});
  Ended run = Launch("2");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kPrompt + "\n" + kProgress + "\n");
  std::vector<std::string> parts = PartsRun();
  ASSERT_EQ(parts.size(), 6u) << run.err;
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(parts[0], m, std::regex("arg0=C:\\\\1\\.EXE args=CCWBTFMJJPI\\|(-?[0-9]+)")))
      << parts[0];
  long long pointer = std::stoll(m[1]);
  EXPECT_EQ(pointer % 65536, 0);  // a block of its own starts at offset 0
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(parts[size_t(n - 1)],
              "arg0=C:\\" + std::to_string(n) + ".EXE args=CCWBTFMJJPI|" + std::to_string(pointer));
  // Each stand-in read the record and saw the one before it write there.
  std::regex later("later_order=([0-9]+) later_row=([0-9]+) marker=(-?[0-9]+)");
  std::istringstream lines(ReadFile(Log()));
  std::string line;
  int previous_marker = 0;
  for (int n = 1; std::getline(lines, line); ++n) {
    ASSERT_TRUE(std::regex_search(line, m, later)) << line;
    EXPECT_GE(std::stoi(m[1]), 1) << line;  // the song is playing
    EXPECT_GE(std::stoi(m[2]), 1) << line;
    EXPECT_LE(std::stoi(m[2]), 64) << line;
    if (n > 1) {
      EXPECT_EQ(std::stoi(m[3]), previous_marker + 1) << line;
    }
    previous_marker = std::stoi(m[3]);
  }
}

// Each part finds its command tail in its PSP as a DOS program reads it: at 80h the length of the
// text, from 81h the text (the token, one blank, the record's far pointer in decimal, no blank in
// front) and after it a carriage return.
TEST_F(LaunchTest, EachPartFindsTheCommandTailInItsPsp) {
  PutModule(Here());
  PutStandIns(Here(), {1, 2, 3, 4, 5, 6});
  const fs::path tails = Here() / ".." / "tails.bin";
  Ended run = Launch("2", {{"STANDIN_TAIL_LOG", tails.string()}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> parts = PartsRun();
  ASSERT_EQ(parts.size(), 6u) << run.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(parts[0], m, std::regex("args=CCWBTFMJJPI\\|(-?[0-9]+)$")))
      << parts[0];
  const std::string text = "CCWBTFMJJPI " + m[1].str();
  std::string one = char(text.size()) + text + "\r";
  std::string all;
  for (int n = 0; n < 6; ++n) all += one;
  EXPECT_EQ(ReadFile(tails), all);
}

// The cue log of a run that outlasts its song: a song of two positions (64 rows each at speed 1
// and 102 ticks per second) that starts over at its first position, under six parts that each
// take about 0.8 s of machine time. Its lines are "interrupt K cue C order O row R".
class CueLogTest : public LaunchTest {
 protected:
  static std::vector<uint8_t> TwoPositionSong() {
    modfile::Module mod;
    mod.samples[0] = {.name = "s", .data = std::vector<int8_t>(64, 40), .volume = 40};
    modfile::Pattern& p = mod.patterns.emplace_back();
    p.Set(0, 0, "C-2 01 F01").Set(0, 1, "... .. FFF");
    mod.orders = {0, 0};
    mod.restart = 0;
    return modfile::WriteMod(mod);
  }
  // The interrupt (from 1 after the music starts) of each of the first `ticks` ticks: 50 ticks a
  // second until the first row sets 102 (an increment of floor(T * 2^32 / 1000) per interrupt
  // into a 32-bit accumulator that starts at 0; each carry is a tick).
  static std::vector<uint64_t> TickInterrupts(int ticks) {
    std::vector<uint64_t> at;
    uint32_t accumulator = 0, increment = 214748364;
    for (uint64_t interrupt = 1; int(at.size()) < ticks; ++interrupt) {
      uint32_t before = accumulator;
      accumulator += increment;
      if (accumulator < before) {
        at.push_back(interrupt);
        increment = uint32_t(uint64_t(102) * (uint64_t(1) << 32) / 1000);
      }
    }
    return at;
  }
};

struct CueLine {
  unsigned long long interrupt;
  int cue, order, row;
};

TEST_F(CueLogTest, TheSongStartingOverIsALineAtItsFirstRow) {
  const std::vector<uint8_t> song = TwoPositionSong();
  spine_test::WriteFile(Here() / "rua-tem.mod", std::string(song.begin(), song.end()));
  PutStandIns(Here(), {1, 2, 3, 4, 5, 6});
  const fs::path log = Here() / ".." / "cues.txt";
  Ended run = Launch("2", {{"VPC_CUE_LOG", log.string()}, {"STANDIN_SPEND_READS", "1000000"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<CueLine> lines;
  std::istringstream text(ReadFile(log));
  for (std::string line; std::getline(text, line);) {
    CueLine l;
    ASSERT_EQ(sscanf(line.c_str(), "interrupt %llu cue %d order %d row %d", &l.interrupt, &l.cue,
                     &l.order, &l.row),
              4)
        << line;
    lines.push_back(l);
  }
  ASSERT_FALSE(lines.empty());
  // The first line is the record as the launcher cleared it (what its memory held before is no
  // cue), the next one the first cue (10), which the first row fires.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].cue, 0) << ReadFile(log);
  EXPECT_EQ(lines[0].order, 0);
  EXPECT_EQ(lines[0].row, 0);
  const CueLine first_cue = lines[1];
  EXPECT_EQ(first_cue.cue, 10) << ReadFile(log);
  EXPECT_EQ(first_cue.order, 1);
  EXPECT_EQ(first_cue.row, 1);
  // The song starts over at every 128th row. The cue positions of position 3 on are never
  // reached, so after the last cue of position 2 (30, at its row 32) the cue stays, and each start
  // over is a line of its own at the first row of position 1, as many interrupts after the first
  // line as the ticks in between take.
  size_t last_of_position_2 = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].order == 2) last_of_position_2 = i;
  ASSERT_GT(last_of_position_2, 0u) << ReadFile(log);
  EXPECT_EQ(lines[last_of_position_2].cue, 30);
  const std::vector<CueLine> restarts(lines.begin() + long(last_of_position_2) + 1, lines.end());
  ASSERT_GE(restarts.size(), 2u) << ReadFile(log);
  const std::vector<uint64_t> ticks = TickInterrupts(128 * int(restarts.size()) + 1);
  for (size_t n = 0; n < restarts.size(); ++n) {
    SCOPED_TRACE(n + 1);
    EXPECT_EQ(restarts[n].cue, 30);
    EXPECT_EQ(restarts[n].order, 1);
    EXPECT_EQ(restarts[n].row, 1);
    EXPECT_EQ(restarts[n].interrupt - first_cue.interrupt, ticks[128 * (n + 1)] - ticks[0]);
  }
}

TEST_F(LaunchTest, FilesBesideALauncherOutsideTheCurrentDriveAreFound) {
  PutModule(LauncherFolder());
  PutStandIns(LauncherFolder(), {1, 2, 3, 4, 5, 6});
  Ended run = Launch("5");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> parts = PartsRun();
  ASSERT_EQ(parts.size(), 6u) << run.err;
  for (int n = 1; n <= 6; ++n)
    EXPECT_PRED2(StartsWith, parts[size_t(n - 1)], "arg0=E:\\" + std::to_string(n) + ".EXE ");
}

TEST_F(LaunchTest, TheDataDirectoriesAreReachedThroughAMountedDriveD) {
  spine_test::TempFolder d;
  PutModule(d.Path() / "code" / "data" / "sable");
  PutStandIns(d.Path() / "code" / "exe", {1, 2, 3, 4, 5, 6});
  Ended run = Launch("0", {{"VPC_MOUNT_D", d.Path().string()}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> parts = PartsRun();
  ASSERT_EQ(parts.size(), 6u) << run.err;
  for (int n = 1; n <= 6; ++n)
    EXPECT_PRED2(StartsWith, parts[size_t(n - 1)],
                 "arg0=D:\\CODE\\EXE\\" + std::to_string(n) + ".EXE ");
}

TEST_F(LaunchTest, AMissingFourthPartEndsTheRunAfterThreeParts) {
  PutModule(Here());
  PutStandIns(Here(), {1, 2, 3, 5, 6});
  Ended run = Launch("2");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(PartsRun().size(), 3u);
  EXPECT_TRUE(
      std::regex_match(run.out, std::regex(kTitles + " : Cannot find file\\(4\\.exe\\)\\.\n")))
      << run.out;
}

TEST_F(LaunchTest, PartsThatCrashOrCannotRunArePassedOverAndAnyProgramCanBeAPart) {
  PutModule(Here());
  PutStandIns(Here(), {1, 4, 6});
  CopyProgram(TestProgram("crashing_part"), Here() / "2.exe");
  WriteFile(Here() / "3.exe", "MZ", fs::perms(0644));
  WriteFile(Here() / "5.exe", "#!/bin/sh\necho \"script $1 $2\" >> \"$STANDIN_LOG\"\n",
            fs::perms(0755));
  Ended run = Launch("2");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> parts = PartsRun();
  ASSERT_EQ(parts.size(), 4u) << run.err;
  EXPECT_PRED2(StartsWith, parts[0], "arg0=C:\\1.EXE ");
  EXPECT_PRED2(StartsWith, parts[1], "arg0=C:\\4.EXE ");
  EXPECT_PRED2(StartsWith, parts[2], "script CCWBTFMJJPI ");
  EXPECT_PRED2(StartsWith, parts[3], "arg0=C:\\6.EXE ");
  EXPECT_NE(run.err.find("virtual PC: C:\\2.EXE ended by signal 11"), std::string::npos) << run.err;
  EXPECT_EQ(run.out,
            kPrompt + "\n" + kProgress + "\n");  // messages of the host stay off the screen
}

}  // namespace
