// A clip (VPC_VIDEO with VPC_AT, and VPC_UNTIL): the launcher with the six real parts and a short
// song on the virtual clock, the clip and a whole run's video decoded with FFmpeg's own tools. The
// clip's frames are the whole run's, frame for frame, from the first frame whose retrace starts at
// or after the moment; its sound is the whole run's from that retrace's sample; both start at 0;
// its chapters are the whole run's that fall inside it, counted from its start (that retrace).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../launcher/spine_test_support.h"
#include "short_song.h"

namespace fs = std::filesystem;

namespace {

using spine_test::ReadFile;

constexpr uint64_t kPitHz = 1193182;
constexpr uint64_t kDotHz = 25175000;
constexpr uint64_t kDotsPerFrame = 800 * 449;
constexpr double kFrameSeconds = double(kDotsPerFrame) / kDotHz;

// The VGA's frames as the card documents them (25.175 MHz dots, 800 x 449 a frame, the retrace
// from line 412): the PIT tick at which frame `frame`'s retrace starts.
uint64_t RetraceStart(uint64_t frame) {
  const unsigned __int128 dot = (unsigned __int128)(frame * 449 + 412) * 800;
  return uint64_t((dot * kPitHz + kDotHz - 1) / kDotHz);
}
// The first frame whose retrace starts at or after PIT tick `tick`.
uint64_t FirstFrameAtOrAfter(uint64_t tick) {
  uint64_t frame = tick * kDotHz / kPitHz / kDotsPerFrame;
  while (RetraceStart(frame) < tick) ++frame;
  return frame;
}
// The 44100 Hz sample at which the retrace of `frame` starts.
uint64_t SampleOf(uint64_t frame) {
  return uint64_t((unsigned __int128)RetraceStart(frame) * 44100 / kPitHz);
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[1 << 16];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

// A video's decoded frames: each one's timestamp (in frames) and checksum, in order.
struct Frame {
  long long pts;
  std::string md5;
};

struct Chapter {
  double start, end;  // seconds
  std::string title;
};

class VideoClip : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef VIDEO_WRITER
    GTEST_SKIP() << "built without FFmpeg's libraries: no video writer";
#endif
    dir_ = e2e_demo::MakeDemoFolder("video-clip");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Run(const std::string& video, const std::string& settings) {
    const std::string command = "cd '" + dir_.string() +
                                "' && env VPC_CLOCK=virtual VPC_SCREEN=off VPC_KEY=2 "
                                "VPC_SOUND=wav:/dev/null VPC_VIDEO='" + video + "' " + settings +
                                " '" BIN_DIR "/launch' < /dev/null > /dev/null 2> stderr.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir_ / "stderr.txt");
  }
  std::vector<Frame> Frames(const std::string& video) {
    std::vector<Frame> frames;
    std::istringstream lines(Output("ffmpeg -v error -i '" + (dir_ / video).string() +
                                    "' -map 0:v -fps_mode passthrough -f framemd5 -"));
    // stream, dts, pts, duration, size, hash
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      long long dts, pts;
      if (sscanf(line.c_str(), "%*d, %lld, %lld", &dts, &pts) == 2)
        frames.push_back({pts, line.substr(line.rfind(',') + 2)});
    }
    return frames;
  }
  // The decoded sound, 16-bit stereo: 4 bytes a sample.
  std::string Sound(const std::string& video) {
    return Output("ffmpeg -v error -i '" + (dir_ / video).string() + "' -map 0:a -f s16le -");
  }
  std::string Probe(const std::string& what, const std::string& video) {
    return Output("ffprobe -v error " + what + " '" + (dir_ / video).string() + "'");
  }
  std::vector<Chapter> Chapters(const std::string& video) {
    std::vector<Chapter> chapters;
    std::istringstream lines(Probe("-show_chapters -of csv=p=0", video));
    for (std::string line; std::getline(lines, line);) {
      // id,time_base,start,start_time,end,end_time,title
      std::vector<std::string> fields;
      std::stringstream s(line);
      for (std::string field; std::getline(s, field, ',');) fields.push_back(field);
      if (fields.size() >= 7)
        chapters.push_back({std::stod(fields[3]), std::stod(fields[5]), fields[6]});
    }
    return chapters;
  }

  // The clip `video` against the whole run: frames [first, end) of it (end 0: to its last), the
  // sound from `first`'s retrace sample, the chapters inside, all counted from the clip's start.
  void ExpectStretchOfWholeRun(const std::string& video, uint64_t first, uint64_t end) {
    SCOPED_TRACE(video + " from frame " + std::to_string(first));
    const std::vector<Frame> clip = Frames(video);
    if (!end) end = whole_frames_.size();
    ASSERT_LT(first, end);
    ASSERT_EQ(clip.size(), end - first) << "the clip has other frames";
    for (size_t k = 0; k < clip.size(); ++k) {
      ASSERT_EQ(clip[k].pts, (long long)k) << "frame " << k << "'s time";
      ASSERT_EQ(clip[k].md5, whole_frames_[first + k].md5)
          << "clip frame " << k << " is not the whole run's frame " << first + k;
    }
    EXPECT_EQ(Probe("-show_entries stream=start_time -of csv=p=0", video), "0.000000\n0.000000\n");

    const std::string sound = Sound(video);
    const uint64_t first_sample = SampleOf(first);
    const uint64_t end_sample =
        end == whole_frames_.size() ? whole_sound_.size() / 4 : SampleOf(end);
    ASSERT_EQ(sound.size(), (end_sample - first_sample) * 4) << "the sound starts or ends elsewhere";
    EXPECT_TRUE(whole_sound_.compare(first_sample * 4, sound.size(), sound) == 0)
        << "the sound is not the whole run's from frame " << first << "'s retrace";

    // The clip's time starts where its sound does, at its first frame's retrace.
    const double begin = double(RetraceStart(first)) / kPitHz;
    const double finish = begin + double(end - first) * kFrameSeconds;
    std::vector<Chapter> expected;
    for (const Chapter& c : whole_chapters_)  // at least a frame of it in the clip
      if (std::min(c.end, finish) - std::max(c.start, begin) >= kFrameSeconds)
        expected.push_back({std::max(c.start, begin) - begin, 0, c.title});
    const std::vector<Chapter> chapters = Chapters(video);
    ASSERT_EQ(chapters.size(), expected.size()) << Probe("-show_chapters", video);
    for (size_t i = 0; i < chapters.size(); ++i) {
      EXPECT_EQ(chapters[i].title, expected[i].title);
      EXPECT_NEAR(chapters[i].start, expected[i].start, 2e-6) << expected[i].title;
    }
  }

  void RunWhole() {
    Run("whole.mkv", "");
    whole_frames_ = Frames("whole.mkv");
    whole_sound_ = Sound("whole.mkv");
    whole_chapters_ = Chapters("whole.mkv");
    ASSERT_GT(whole_frames_.size(), 900u);
    ASSERT_EQ(whole_chapters_.size(), 6u);
  }

  fs::path dir_;
  std::vector<Frame> whole_frames_;
  std::string whole_sound_;
  std::vector<Chapter> whole_chapters_;
};

// From a time to another, from a time to the end, from a part's start (the first frame after the
// launcher sees the part's cue, where the whole run's chapter starts).
TEST_F(VideoClip, AClipIsTheWholeRunsFramesAndSoundFromItsFirstFrame) {
  RunWhole();
  const uint64_t five = FirstFrameAtOrAfter(5 * kPitHz);
  const uint64_t eight_and_a_half = FirstFrameAtOrAfter(uint64_t(8.5 * kPitHz));

  Run("clip.mkv", "VPC_AT=5 VPC_UNTIL=8.5");
  ExpectStretchOfWholeRun("clip.mkv", five, eight_and_a_half);
  Run("tail.mkv", "VPC_AT=5");
  ExpectStretchOfWholeRun("tail.mkv", five, 0);

  const Chapter& fire = whole_chapters_[3];
  ASSERT_EQ(fire.title, "4 Fire");
  const uint64_t fire_tick = uint64_t(fire.start * double(kPitHz) + 0.5);
  Run("fire.mkv", "VPC_AT=part:4");
  ExpectStretchOfWholeRun("fire.mkv", FirstFrameAtOrAfter(fire_tick + 1), 0);
}

// The forms to share: every frame of the stretch, both streams from 0, as long as the stretch.
TEST_F(VideoClip, ShareFormsHoldTheStretch) {
  const uint64_t frames =
      FirstFrameAtOrAfter(uint64_t(8.5 * kPitHz)) - FirstFrameAtOrAfter(5 * kPitHz);
  for (const char* video : {"clip.mp4", "clip.webm"}) {
    SCOPED_TRACE(video);
    Run(video, "VPC_AT=5 VPC_UNTIL=8.5");
    EXPECT_EQ(Frames(video).size(), frames);
    for (const std::string& start :
         {Probe("-select_streams v -show_entries stream=start_time -of csv=p=0", video),
          Probe("-select_streams a -show_entries stream=start_time -of csv=p=0", video)})
      EXPECT_NEAR(std::stod(start), 0.0, 0.03);
    EXPECT_NEAR(std::stod(Probe("-show_entries format=duration -of csv=p=0", video)),
                double(frames) * kFrameSeconds, 3 * kFrameSeconds);
  }
}

// ./run refuses a bad moment or a bad combination with --video before it runs anything.
TEST_F(VideoClip, BadMomentsAreUsageErrors) {
  const char* bad[] = {"--at 1:75", "--at part:7", "--at soon", "--at order:0", "--until 2:3x",
                       "--at 5 --fullscreen", "--at", "--at 5 --at 6"};
  for (const char* options : bad) {
    const std::string command = "cd '" + dir_.string() + "' && '" SOURCE_DIR "/run' " + options +
                                " --video clip.mkv < /dev/null > run.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2)
        << options << ": " << ReadFile(dir_ / "run.txt");
    EXPECT_NE(ReadFile(dir_ / "run.txt").find("usage:"), std::string::npos) << options;
    EXPECT_FALSE(fs::exists(dir_ / "clip.mkv")) << options;
    EXPECT_FALSE(fs::exists(dir_ / "clip.mkv.part")) << options;
  }
}

}  // namespace
