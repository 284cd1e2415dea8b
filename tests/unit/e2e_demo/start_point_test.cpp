// A run shown from a later moment (VPC_AT): it goes there unshown, then is the whole run from the
// first frame at or after the moment: its recording is the whole run's from that frame's sample on,
// sample for sample, and its cue pictures are the whole run's from there, byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../launcher/spine_test_support.h"
#include "short_song.h"

namespace fs = std::filesystem;

namespace {

using spine_test::ReadFile;

// The VGA's frames as the card documents them (25.175 MHz dots, 800 x 449 a frame, the retrace
// from line 412): the first retrace start at or after PIT tick `tick`.
uint64_t FirstRetraceAtOrAfter(uint64_t tick) {
  for (uint64_t frame = tick * 25175000 / 1193182 / (800 * 449);; ++frame) {
    const unsigned __int128 dot = (unsigned __int128)(frame * 449 + 412) * 800;
    const uint64_t start = uint64_t((dot * 1193182 + 25175000 - 1) / 25175000);
    if (start >= tick) return start;
  }
}

// A picture's name without its sequence number (which counts the pictures of the run).
std::string PictureKey(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.substr(0, name.rfind('-'));
}

class StartPointTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = e2e_demo::MakeDemoFolder("start-point"); }
  void TearDown() override { fs::remove_all(dir_); }
  void Run(const std::string& settings, const std::string& frames) {
    fs::create_directories(dir_ / frames);
    const std::string command = "cd '" + dir_.string() + "' && env VPC_CLOCK=virtual VPC_SCREEN=off " +
                                settings + " VPC_FRAMES_DIR=" + frames + " '" BIN_DIR
                                "/launch' < /dev/null > /dev/null 2> stderr.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir_ / "stderr.txt");
  }
  fs::path dir_;
};

TEST_F(StartPointTest, FromASecondOnTheRunIsTheWholeRunsFromItsFirstFrame) {
  Run("VPC_KEY=2 VPC_SOUND=wav:whole.wav", "whole");
  Run("VPC_KEY=2 VPC_AT=5 VPC_SOUND=wav:later.wav", "later");
  const std::string whole = ReadFile(dir_ / "whole.wav").substr(44);
  const std::string later = ReadFile(dir_ / "later.wav").substr(44);
  const uint64_t start = FirstRetraceAtOrAfter(5 * 1193182);
  const uint64_t first_sample = uint64_t((unsigned __int128)start * 44100 / 1193182);
  ASSERT_GT(later.size(), 44100u * 4);
  ASSERT_EQ(whole.size() - later.size(), first_sample * 4) << "the recording starts elsewhere";
  EXPECT_TRUE(whole.compare(first_sample * 4, later.size(), later) == 0) << "other samples";

  std::set<std::string> whole_pictures;
  for (const auto& entry : fs::directory_iterator(dir_ / "whole")) {
    const std::string key = PictureKey(entry.path());
    // frame-MMMMMM: the machine time in milliseconds
    if (std::stoull(key.substr(6, 6)) * 1193182 / 1000 >= start) whole_pictures.insert(key);
  }
  std::set<std::string> later_pictures;
  for (const auto& entry : fs::directory_iterator(dir_ / "later")) {
    later_pictures.insert(PictureKey(entry.path()));
    fs::path same;
    for (const auto& w : fs::directory_iterator(dir_ / "whole"))
      if (PictureKey(w.path()) == PictureKey(entry.path())) same = w.path();
    ASSERT_FALSE(same.empty()) << entry.path() << " is no picture of the whole run";
    EXPECT_EQ(ReadFile(entry.path()), ReadFile(same)) << entry.path();
  }
  EXPECT_FALSE(later_pictures.empty());
  EXPECT_EQ(later_pictures, whole_pictures);
}

// From one moment to another: the recording is exactly the whole run's from the first frame at or
// after the one to the first frame at or after the other, and the run ends as a run ends.
// A moment the run never reaches (past the song's end): nothing was shown, so the run fails and
// keeps no recording, rather than an empty one and success.
TEST_F(StartPointTest, AMomentPastTheEndFailsTheRunAndKeepsNoRecording) {
  const std::string command = "cd '" + dir_.string() +
                              "' && env VPC_CLOCK=virtual VPC_SCREEN=off VPC_KEY=2 VPC_AT=600 "
                              "VPC_SOUND=wav:late.wav '" BIN_DIR
                              "/launch' < /dev/null > /dev/null 2> stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << ReadFile(dir_ / "stderr.txt");
  EXPECT_FALSE(fs::exists(dir_ / "late.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "late.wav.part"));
  EXPECT_NE(ReadFile(dir_ / "stderr.txt").find("before the moment it was to start"), std::string::npos)
      << ReadFile(dir_ / "stderr.txt");
}

TEST_F(StartPointTest, FromOneMomentToAnotherTheRunIsThatStretchOfTheWholeRun) {
  Run("VPC_KEY=2 VPC_SOUND=wav:whole.wav", "whole");
  Run("VPC_KEY=2 VPC_AT=5 VPC_UNTIL=8.5 VPC_SOUND=wav:clip.wav", "clip");
  const std::string whole = ReadFile(dir_ / "whole.wav").substr(44);
  const std::string clip = ReadFile(dir_ / "clip.wav").substr(44);
  const uint64_t first = uint64_t((unsigned __int128)FirstRetraceAtOrAfter(5 * 1193182) * 44100 /
                                  1193182);
  const uint64_t end = uint64_t(
      (unsigned __int128)FirstRetraceAtOrAfter(uint64_t(8.5 * 1193182)) * 44100 / 1193182);
  ASSERT_EQ(clip.size(), (end - first) * 4) << "the stretch is not from frame to frame";
  EXPECT_TRUE(whole.compare(first * 4, clip.size(), clip) == 0) << "other samples";
}

// From a part's start: the recording is a tail of the whole run's, the pictures are its pictures.
TEST_F(StartPointTest, FromAPartsStartTheRunIsATailOfTheWholeRun) {
  Run("VPC_KEY=2 VPC_SOUND=wav:whole.wav", "whole");
  Run("VPC_KEY=2 VPC_AT=part:4 VPC_SOUND=wav:later.wav", "later");
  const std::string whole = ReadFile(dir_ / "whole.wav").substr(44);
  const std::string later = ReadFile(dir_ / "later.wav").substr(44);
  ASSERT_GT(later.size(), 44100u * 4);
  ASSERT_LT(later.size(), whole.size() - 44100u * 4);
  EXPECT_TRUE(whole.compare(whole.size() - later.size(), later.size(), later) == 0);
}

}  // namespace

// Live, the run lands where it says: a run from part 4 paced to the host's clock delivers the whole
// run's cues from part 4's start on (the cue table's mark at order 11, row 1), each at the same
// timer interrupt.
TEST_F(StartPointTest, LiveFromAPartTheCuesAreTheWholeRunsFromThatPartOn) {
  Run("VPC_KEY=2 VPC_SOUND=none VPC_CUE_LOG=whole-cues.log", "whole");
  const std::string live = "cd '" + dir_.string() +
                           "' && env VPC_CLOCK=live VPC_SCREEN=off VPC_SOUND=none VPC_KEY=2 "
                           "VPC_AT=part:4 VPC_CUE_LOG=live-cues.log '" BIN_DIR
                           "/launch' < /dev/null > /dev/null 2> stderr.txt";
  ASSERT_EQ(std::system(live.c_str()), 0) << ReadFile(dir_ / "stderr.txt");
  const std::string whole = ReadFile(dir_ / "whole-cues.log");
  const std::string from_live = ReadFile(dir_ / "live-cues.log");
  const std::string part4 = " cue 30 order 11 row 1\n";
  const size_t whole_at = whole.find(part4), live_at = from_live.find(part4);
  ASSERT_NE(whole_at, std::string::npos) << whole;
  ASSERT_NE(live_at, std::string::npos) << from_live;
  const size_t whole_line = whole.rfind('\n', whole_at) + 1, live_line = from_live.rfind('\n', live_at) + 1;
  EXPECT_EQ(from_live.substr(live_line), whole.substr(whole_line));
}
