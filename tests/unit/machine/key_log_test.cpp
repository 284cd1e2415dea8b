// Keys are the only live input: a paced run takes each at the machine time of the keyboard call that
// found it and writes it to the key log; a replay gives each key at that same call, so the program
// sees the same keys at the same machine times.
#include "machine/key_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../host_test_support.h"
#include "machine/clock.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "platform/bios.h"
#include "platform/common/runtime_base.h"
#include "platform/host/host.h"
#include "platform/interrupts.h"
#include "timer_recording.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kDivisor = 1193;

struct Taken {
  uint64_t when;
  uint16_t key;
};

class KeyLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("key-log-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = (dir_ / "keys.log").string();
  }
  void TearDown() override {
    machine::KeepKeyLog("", false);
    fs::remove_all(dir_);
  }
  // A machine with the timer at 1 kHz, as the launcher's is while a part runs.
  void BootWithTimer(machine::ClockMode clock) {
    machine::Boot(machine::BootOptions{clock});
    platform::host::ClearExitProcs();
    timer_recording::Clear();
    platform::SetVector(8, platform::MakeHandler(timer_recording::RecordingHandler));
    test_support::ProgramTimer(kDivisor);
  }
  // Polls the keyboard as a part does until `count` keys have come (or `limit` of machine time):
  // when each came, and what.
  static std::vector<Taken> PollForKeys(size_t count, uint64_t limit) {
    std::vector<Taken> taken;
    while (taken.size() < count && machine::Now() < limit) {
      if (platform::BiosKeyWaiting()) taken.push_back(Taken{machine::Now(), platform::BiosReadKey()});
    }
    return taken;
  }
  std::string ReadLog() {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  std::string log_;
};

// Two keys typed into a paced run while a program polls the keyboard: each is written down with the
// machine time of the call that took it; a replay of the log gives them to the same program at the
// same machine times.
TEST_F(KeyLogTest, AReplayGivesEachKeyAtTheMachineTimeTheLiveRunTookIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  BootWithTimer(machine::ClockMode::kLive);
  machine::SetKeyInput(fds[0]);
  machine::KeepKeyLog(log_, true);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(write(fds[1], "a", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(write(fds[1], "2", 1), 1);
  });
  const std::vector<Taken> live = PollForKeys(2, machine::kPitHz * 30);
  typist.join();
  close(fds[0]);
  close(fds[1]);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].key & 0xFF, 'a');
  EXPECT_EQ(live[1].key & 0xFF, '2');
  std::vector<machine::LoggedKey> logged;
  std::string error;
  ASSERT_TRUE(machine::ReadKeyLog(log_, logged, error)) << error;
  ASSERT_EQ(logged.size(), 2u) << ReadLog();
  for (size_t i = 0; i < 2; ++i) {
    // A key is seen at the call that took it; two keys that reached the host in one read (a busy
    // host ran the typist's two writes before the program looked) are taken at one call, and the
    // second is seen at a later call.
    if (i == 0 || logged[i].when != logged[i - 1].when) {
      EXPECT_EQ(logged[i].when, live[i].when) << "key " << i << " in the log";
    } else {
      EXPECT_LT(logged[i].when, live[i].when) << "key " << i << " in the log";
    }
    EXPECT_EQ(logged[i].key, live[i].key);
  }

  BootWithTimer(machine::ClockMode::kVirtual);
  ASSERT_TRUE(machine::ReplayKeys(log_, error)) << error;
  const std::vector<Taken> replayed = PollForKeys(2, machine::kPitHz * 30);
  ASSERT_EQ(replayed.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(replayed[i].when, live[i].when) << "key " << i << " in the replay";
    EXPECT_EQ(replayed[i].key, live[i].key);
  }
}

// A program waiting for a key in a replay: machine time goes on as it did while the person was to
// type, the key comes at its time, and where the live run's input ended, the wait gets Escape.
TEST_F(KeyLogTest, AReplayedWaitForAKeyEndsAtTheKeysTimeAndAtTheEndOfInput) {
  {
    std::ofstream out(log_);
    out << "# a comment\n" << machine::kPitHz << " 0332\n" << 2 * machine::kPitHz << " closed\n";
  }
  BootWithTimer(machine::ClockMode::kVirtual);
  std::string error;
  ASSERT_TRUE(machine::ReplayKeys(log_, error)) << error;
  EXPECT_EQ(platform::BiosReadKey(), 0x0332);
  EXPECT_GE(machine::Now(), machine::kPitHz);
  EXPECT_LT(machine::Now(), machine::kPitHz + kDivisor + 100) << "the key came later than its time";
  EXPECT_EQ(platform::BiosReadKey(), machine::kKeyEscape);
  EXPECT_GE(machine::Now(), 2 * machine::kPitHz);
  EXPECT_FALSE(platform::BiosKeyWaiting());
}

// The programs' time of day (what seeds their random numbers) runs on from the live run's: a
// replay's programs see the same time of day at the same machine time.
TEST_F(KeyLogTest, AReplayRunsOnTheLiveRunsTimeOfDay) {
  BootWithTimer(machine::ClockMode::kVirtual);  // what the log holds does not depend on pacing
  machine::KeepKeyLog(log_, true);
  machine::NoteTimeOfDayAtBoot(machine::TimeOfDayAtBoot());
  const uint64_t later = 3 * machine::kPitHz;
  machine::RunUntil(later);
  const int64_t live = machine::TimeOfDayUs();
  const uint32_t live_seed = platform::common::TimeOfDaySeed();
  EXPECT_EQ(live - machine::TimeOfDayAtBoot(), 3000000) << "three seconds of machine time";

  BootWithTimer(machine::ClockMode::kVirtual);
  machine::SetTimeOfDayAtBoot(0);  // another day
  std::string error;
  ASSERT_TRUE(machine::ReplayKeys(log_, error)) << error;
  machine::RunUntil(later);
  EXPECT_EQ(machine::TimeOfDayUs(), live);
  EXPECT_EQ(platform::common::TimeOfDaySeed(), live_seed);
}

TEST_F(KeyLogTest, ALogThatIsNotKeysIsRefusedWithTheLine) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"12 0332\nbanana\n", "line 2"},
      {"12 033\n", "is not a key"},
      {"12 10000\n", "is not a key"},
      {"12 0332 extra\n", "line 1"},
      {"20 0332\n10 0332\n", "earlier than the line before"},
      {"0 time-of-day 1765670400.5\n", "line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(log_) << c.text;
    std::vector<machine::LoggedKey> keys;
    std::string error;
    EXPECT_FALSE(machine::ReadKeyLog(log_, keys, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::vector<machine::LoggedKey> keys;
  std::string error;
  EXPECT_FALSE(machine::ReadKeyLog((dir_ / "missing.log").string(), keys, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
