// The end of a run as a person reads it: a recording made for want of an audio device never
// replaces an earlier one and is named by its absolute path; the report says how the host kept pace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../host_test_support.h"
#include "machine/front/run_report.h"
#include "machine/front/sound_output.h"
#include "machine/gus_card.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/port_bus.h"
#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace {

class RunEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("run-end-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // no audio device
    unsetenv("VPC_SOUND");
    machine::Boot(machine::BootOptions{machine::ClockMode::kLive});
    machine::SetKeyInput(-1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_dir_;
};

TEST_F(RunEndTest, WithoutADeviceTheSoundIsRecordedBesideEarlierRecordings) {
  std::ofstream(dir_ / "vpc-sound.wav") << "an earlier recording";
  machine::StartSoundOutput();
  machine::PortIn8(machine::GusBasePort() + 6);  // a recording starts where the card is first used
  machine::RunUntil(machine::Now() + machine::kPitHz / 10);
  machine::StopSoundOutput();

  std::ifstream earlier(dir_ / "vpc-sound.wav");
  std::string text((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "an earlier recording");
  ASSERT_TRUE(fs::exists(dir_ / "vpc-sound-2.wav"));
  EXPECT_GT(fs::file_size(dir_ / "vpc-sound-2.wav"), 44u);
  EXPECT_EQ(machine::SoundSummary(), "sound written to " + (dir_ / "vpc-sound-2.wav").string());
}

// A run in which no program reached the card (a prompt refused) records nothing: no file, and the
// summary says why.
TEST_F(RunEndTest, NothingIsRecordedWhenNoProgramUsedTheCard) {
  machine::StartSoundOutput();
  machine::RunUntil(machine::Now() + machine::kPitHz / 10);
  machine::StopSoundOutput();
  EXPECT_FALSE(fs::exists(dir_ / "vpc-sound.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "vpc-sound.wav.part"));
  EXPECT_EQ(machine::SoundSummary(), "no sound recorded: no program used the card");
}

// The report's lines on the host's pace, each only when it has something to say, and only for a
// paced run: an unpaced run never waits for the host nor the host for it.
TEST_F(RunEndTest, PaceLinesOnlyWhenThereIsSomethingToSay) {
  constexpr uint64_t kHalfSecond = machine::kPitHz / 2;
  const struct {
    bool live;
    uint64_t lost;
    int64_t worst_behind_ms;
    uint64_t behind_ticks, restarts;
    std::vector<std::string> says;  // a piece of each line on the host's pace, in order
  } cases[] = {
      {true, 0, 0, 0, 0, {}},
      {true, 0, 10, 0, 0, {}},  // less than a frame behind: nothing a person notices
      {true, 7, 0, 0, 0, {"7 timer interrupts were lost"}},
      {true, 0, 85, kHalfSecond, 0, {"fell up to 85 ms behind (0.5 s of it"}},
      {true, 0, 3000, kHalfSecond, 2, {"fell up to 3000 ms behind", "held up 2 times"}},
      {false, 7, 85, kHalfSecond, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.live ? "live" : "virtual") << ", lost " << c.lost
                                    << ", behind " << c.worst_behind_ms << " ms");
    machine::Boot(
        machine::BootOptions{c.live ? machine::ClockMode::kLive : machine::ClockMode::kVirtual});
    machine::MachineState& st = machine::State();
    st.timer_interrupts = 5000;
    st.timer_interrupts_lost = c.lost;
    st.pacing.worst_behind_ns = c.worst_behind_ms * 1000000;
    st.pacing.behind_ticks = c.behind_ticks;
    st.pacing.restarts = c.restarts;
    std::vector<std::string> lines;
    for (const std::string& line : machine::RunReportLines())
      if (line.find("sound") == std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.says.size());
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(c.says[i]), std::string::npos) << lines[i];
  }
}

}  // namespace
