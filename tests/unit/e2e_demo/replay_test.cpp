// A live run of the whole demonstration (paced to the host's clock, a key typed at the prompt while
// it waits), then its replay from the key log it wrote: the replay runs unpaced and must give the
// same recording and the same cue log, byte for byte, on a quiet host and beside busy processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../launcher/spine_test_support.h"
#include "short_song.h"

namespace fs = std::filesystem;

namespace {

using spine_test::ReadFile;

// Processes that keep both cores busy while they live.
class BusyHost {
 public:
  explicit BusyHost(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyHost() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

class ReplayTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { dir_ = e2e_demo::MakeDemoFolder("replay-" + std::to_string(GetParam())); }
  void TearDown() override { fs::remove_all(dir_); }

  int Run(const std::string& input, const std::string& settings) {
    const std::string command = "cd '" + dir_.string() + "' && " + input + " | env VPC_SCREEN=off " +
                                settings + " '" BIN_DIR "/launch' > stdout.txt 2> stderr.txt";
    return std::system(command.c_str());
  }

  fs::path dir_;
};

TEST_P(ReplayTest, AReplayOfALiveRunGivesTheSameSoundAndCues) {
  {
    BusyHost busy(GetParam());
    // The key comes while the paced prompt waits (half a second after the launcher has started its
    // key log), at whatever machine time the host makes it.
    ASSERT_EQ(Run("(until [ -e keys.log ]; do sleep 0.05; done; sleep 0.5; printf 2)",
                  "VPC_CLOCK=live VPC_SOUND=wav:live.wav VPC_KEY_LOG=keys.log "
                  "VPC_CUE_LOG=live-cues.log"),
              0)
        << ReadFile(dir_ / "stderr.txt");
  }
  const std::string keys = ReadFile(dir_ / "keys.log");
  ASSERT_NE(keys.find("32\n"), std::string::npos) << "the key 2 is not in the key log:\n" << keys;
  // The key's line: after the heading and the time of day at boot ("0 time-of-day S.US").
  std::istringstream lines(keys.substr(keys.find('\n') + 1));
  std::string line;
  while (std::getline(lines, line) && line.find("time-of-day") != std::string::npos) {
  }
  unsigned long long key_time = 0;
  ASSERT_TRUE(std::istringstream(line) >> key_time) << keys;
  EXPECT_GT(key_time, 1193182ull / 4) << "the prompt waited without machine time going on";
  ASSERT_EQ(Run("true", "VPC_REPLAY=keys.log VPC_SOUND=wav:replay.wav VPC_CUE_LOG=replay-cues.log"),
            0)
      << ReadFile(dir_ / "stderr.txt");
  const std::string live_wav = ReadFile(dir_ / "live.wav");
  ASSERT_GT(live_wav.size(), 44u + 44100u);
  EXPECT_TRUE(live_wav == ReadFile(dir_ / "replay.wav")) << "the replay's recording differs";
  const std::string live_cues = ReadFile(dir_ / "live-cues.log");
  EXPECT_FALSE(live_cues.empty());
  EXPECT_EQ(live_cues, ReadFile(dir_ / "replay-cues.log"));
}

INSTANTIATE_TEST_SUITE_P(Host, ReplayTest, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? "three_busy_processes" : "quiet";
                         });

}  // namespace
