// The demonstration as a video: the launcher with the six real parts and a short song on the
// virtual clock, VPC_VIDEO set, the file checked with FFmpeg's own tools (ffprobe, ffmpeg).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "short_song.h"
#include "tools/png_reader/png_reader.h"

namespace fs = std::filesystem;

namespace {

// The VGA's frame: 800 x 449 dots of 25.175 MHz; the PIT's 1193182 Hz is machine time.
constexpr double kFrameSeconds = 800.0 * 449 / 25175000;
constexpr double kPitHz = 1193182;
// The music's timer: divisor 1193.
constexpr double kInterruptSeconds = 1193 / kPitHz;

uint64_t RetraceTick(uint64_t frame) {
  const unsigned __int128 dots = (unsigned __int128)(frame * 449 + 412) * 800;
  return uint64_t((dots * 1193182 + 25175000 - 1) / 25175000);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

struct Chapter {
  double start;
  std::string title;
};

class VideoRun : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef VIDEO_WRITER
    GTEST_SKIP() << "built without FFmpeg's libraries: no video writer";
#endif
    dir = e2e_demo::MakeDemoFolder("video-run");
  }
  void TearDown() override { fs::remove_all(dir); }

  // The launcher's command, run in the test's folder; `settings` are extra environment settings.
  std::string Command(const std::string& video, const std::string& settings = "") {
    return "cd '" + dir.string() + "' && printf 2 | env VPC_CLOCK=virtual VPC_SOUND=wav:out.wav" +
           " VPC_FRAMES_DIR=frames VPC_CUE_LOG=cues.txt VPC_RUN_STATS=stats.txt VPC_VIDEO='" +
           video + "' " + settings + " '" BIN_DIR "/launch' > stdout.txt 2> stderr.txt";
  }
  int Run(const std::string& video = "video.mkv", const std::string& settings = "") {
    int status = std::system(Command(video, settings).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stderr() { return ReadFile(dir / "stderr.txt"); }
  // The same run as a child of the test, to be interrupted.
  pid_t StartLauncher(const std::string& video) {
    std::ofstream(dir / "key.txt") << "2";
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0 || !freopen("key.txt", "r", stdin) ||
        !freopen("stdout.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr))
      _exit(127);
    setenv("VPC_CLOCK", "virtual", 1);
    setenv("VPC_SOUND", "wav:out.wav", 1);
    setenv("VPC_VIDEO", video.c_str(), 1);
    execl(BIN_DIR "/launch", BIN_DIR "/launch", nullptr);
    _exit(127);
  }

  std::string Probe(const std::string& what, const std::string& file = "video.mkv") {
    return Output("ffprobe -v error " + what + " '" + (dir / file).string() + "'");
  }
  uint64_t FrameCount() {
    return std::stoull(Probe("-count_frames -select_streams v:0 -show_entries "
                             "stream=nb_read_frames -of csv=p=0"));
  }
  // The decoded sound, 16-bit stereo little-endian.
  std::string DecodedSound(const std::string& file = "video.mkv") {
    return Output("ffmpeg -v error -i '" + (dir / file).string() + "' -map 0:a -f s16le -");
  }
  // Every decoded frame's checksum, in order.
  std::string FrameChecksums(const std::string& file) {
    return Output("ffmpeg -v error -i '" + (dir / file).string() +
                  "' -map 0:v -fps_mode passthrough -f framemd5 -");
  }
  std::vector<Chapter> Chapters() {
    std::vector<Chapter> chapters;
    std::istringstream lines(Probe("-show_chapters -of csv=p=0"));
    for (std::string line; std::getline(lines, line);) {
      // id,time_base,start,start_time,end,end_time,title
      std::vector<std::string> fields;
      std::stringstream s(line);
      for (std::string field; std::getline(s, field, ',');) fields.push_back(field);
      if (fields.size() >= 7) chapters.push_back({std::stod(fields[3]), fields[6]});
    }
    return chapters;
  }
  double MachineSeconds() {
    std::istringstream stats(ReadFile(dir / "stats.txt"));
    for (std::string name, value; stats >> name >> value;)
      if (name == "machine_seconds") return std::stod(value);
    return -1;
  }

  // The pictures at the cues are frames of the video (lossless), enlarged as `scale` says.
  void ExpectCuePicturesInVideo(int scale) {
    // A picture is taken at some moment inside a millisecond its name gives; the frame that shows
    // it is the next whose retrace starts after it, unless it was taken close after a retrace,
    // while a part was still setting its colours (a frame's 768 DAC writes take 0.65 ms): those
    // are left out.
    struct Due {
      fs::path png;
      uint64_t frame;
    };
    std::vector<Due> due;
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(dir / "frames")) {
      unsigned long ms = 0;
      ASSERT_EQ(sscanf(entry.path().filename().c_str(), "frame-%lu-", &ms), 1);
      ++pictures;
      const double first = double(ms) * kPitHz / 1000, last = double(ms + 1) * kPitHz / 1000;
      uint64_t k = 0;
      while (double(RetraceTick(k)) < last) ++k;
      const bool near_retrace = k > 0 && first - double(RetraceTick(k - 1)) < 0.0015 * kPitHz;
      if (!near_retrace) due.push_back({entry.path(), k});
    }
    ASSERT_GE(pictures, 10);
    ASSERT_GE(due.size() * 3, size_t(pictures) * 2) << "too few pictures to compare";
    std::string select;
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.frame < b.frame; });
    due.erase(std::unique(due.begin(), due.end(),
                          [](const Due& a, const Due& b) { return a.frame == b.frame; }),
              due.end());
    for (const Due& d : due) select += (select.empty() ? "" : "+") + std::string("eq(n\\,") +
                                       std::to_string(d.frame) + ")";
    const std::string raw =
        Output("ffmpeg -v error -i '" + (dir / "video.mkv").string() + "' -map 0:v -vf \"select='" +
               select + "'\" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    // Without a scale, 640 x 400; with N, each dot N pixels wide and each scan line 1.2N rows.
    const int width = scale ? 640 * scale : 640, height = scale ? 480 * scale : 400;
    const size_t kFrameBytes = size_t(width) * height * 3;
    ASSERT_EQ(raw.size(), due.size() * kFrameBytes);
    for (size_t i = 0; i < due.size(); ++i) {
      png_reader::Picture png = png_reader::ReadPng(due[i].png);
      ASSERT_TRUE(png.ok) << png.error;
      ASSERT_TRUE((png.width == 320 && png.height == 200) ||
                  (png.width == 640 && png.height == 400));
      const int step = 640 / png.width;  // mode 13h's pixels are two dots wide and two lines high
      size_t differing = 0;
      for (int y = 0; y < height; ++y) {
        const int line = scale ? y * 5 / (6 * scale) : y;
        for (int x = 0; x < width; ++x) {
          const int dot = scale ? x / scale : x;
          for (int c = 0; c < 3; ++c)
            differing += uint8_t(raw[i * kFrameBytes + (size_t(y) * width + x) * 3 + c]) !=
                         png.rgb[(size_t(line / step) * png.width + dot / step) * 3 + c];
        }
      }
      EXPECT_EQ(differing, 0u) << due[i].png.filename() << " against frame " << due[i].frame;
    }
  }

  fs::path dir;
};

TEST_F(VideoRun, HoldsEveryFrameTheSoundAndTheParts) {
  ASSERT_EQ(Run(), 0) << Stderr();
  EXPECT_NE(Stderr().find("video written to " + (dir / "video.mkv").string()), std::string::npos)
      << Stderr();
  EXPECT_FALSE(fs::exists(dir / "video.mkv.part"));

  // Pictures 640 x 400, shown at 4:3; pictures (H.264's lossless profile on the RGB planes) and
  // sound lossless.
  EXPECT_EQ(Probe("-select_streams v:0 -show_entries stream=codec_name,profile,width,height,"
                  "display_aspect_ratio,pix_fmt -of csv=p=0"),
            "h264,High 4:4:4 Predictive,640,400,4:3,gbrp\n");
  EXPECT_EQ(Probe("-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
                  "-of csv=p=0"),
            "pcm_s16le,44100,2\n");

  // Frames evenly at the VGA's rate, 125875/1796 a second (within 0.01 %); the sound in packets
  // of one length (but the last) with timestamps that only grow, so a remux finds nothing wrong.
  int rate_num = 0, rate_den = 0;
  ASSERT_EQ(sscanf(Probe("-select_streams v:0 -show_entries stream=avg_frame_rate -of csv=p=0")
                       .c_str(),
                   "%d/%d", &rate_num, &rate_den),
            2);
  EXPECT_NEAR(double(rate_num) / rate_den / (125875.0 / 1796), 1.0, 1e-4)
      << rate_num << "/" << rate_den;
  std::vector<std::pair<double, int>> packets;  // time, bytes
  std::istringstream packet_lines(
      Probe("-select_streams a:0 -show_entries packet=pts_time,size -of csv=p=0"));
  for (std::string line; std::getline(packet_lines, line);) {
    double t;
    int bytes;
    if (sscanf(line.c_str(), "%lf,%d", &t, &bytes) == 2) packets.push_back({t, bytes});
  }
  ASSERT_GT(packets.size(), 100u);
  for (size_t i = 1; i < packets.size(); ++i) {
    EXPECT_GT(packets[i].first, packets[i - 1].first) << "sound packet " << i;
    if (i + 1 < packets.size()) EXPECT_EQ(packets[i].second, packets[0].second) << "packet " << i;
  }
  const std::string remux = Output("ffmpeg -v warning -i '" + (dir / "video.mkv").string() +
                                   "' -map 0:a -c copy -f matroska -y /dev/null 2>&1");
  for (const char* word : {"dts", "pts", "timestamp"})
    EXPECT_EQ(remux.find(word), std::string::npos) << remux;

  // Both start with the run: the first frame is the VGA's first, the sound's first sample is the
  // WAV's.
  EXPECT_EQ(Probe("-show_entries stream=start_time -of csv=p=0"), "0.000000\n0.000000\n");

  // One frame per VGA frame of the run's machine time.
  const double seconds = MachineSeconds();
  ASSERT_GT(seconds, 13.0);
  const uint64_t frames = FrameCount();
  EXPECT_NEAR(double(frames), seconds / kFrameSeconds, 1.0);

  // The sound is the recording's, sample for sample, as long as the pictures within a frame.
  const std::string wav = ReadFile(dir / "out.wav");
  ASSERT_GT(wav.size(), 44u);
  const std::string sound = DecodedSound();
  EXPECT_TRUE(sound == wav.substr(44)) << "decoded " << sound.size() << " bytes, WAV "
                                        << wav.size() - 44;
  EXPECT_NEAR(double(sound.size()) / 4 / 44100, double(frames) * kFrameSeconds, kFrameSeconds);

  // Six chapters named after the parts; each later one where the cue log has the previous part's
  // end, counted from the song's first cue, within a frame.
  std::vector<uint64_t> boundaries;  // timer interrupts: the first cue, then the parts' ends
  std::istringstream log(ReadFile(dir / "cues.txt"));
  for (std::string line; std::getline(log, line);) {
    unsigned long long k;
    int cue;
    ASSERT_EQ(sscanf(line.c_str(), "interrupt %llu cue %d", &k, &cue), 2) << line;
    // The launcher's cues: 1, 10 to 13, 20, 30; before the song the record holds other values.
    const bool delivered = cue == 1 || (cue >= 10 && cue <= 13) || cue == 20 || cue == 30;
    if (delivered && (boundaries.empty() || cue == 30 || cue == 1)) boundaries.push_back(k);
  }
  ASSERT_GE(boundaries.size(), 6u);
  const std::vector<Chapter> chapters = Chapters();
  const char* titles[6] = {"1 Plasma", "2 Starfield", "3 Tunnel",
                           "4 Fire",   "5 Rotozoomer", "6 Scroller"};
  ASSERT_EQ(chapters.size(), 6u) << Probe("-show_chapters");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(chapters[i].title, titles[i]);
    const double expected =
        chapters[0].start + double(boundaries[i] - boundaries[0]) * kInterruptSeconds;
    EXPECT_NEAR(chapters[i].start, expected, kFrameSeconds) << titles[i];
  }
  EXPECT_GT(chapters[0].start, 0.0);
  EXPECT_LT(chapters[0].start, 1.0);

  // While a part runs it draws a new picture for every frame (it waits for each retrace), so no
  // frame repeats the one before, but where a part starts (a black screen until its first frame)
  // or ends.
  std::vector<std::string> checksums;
  std::istringstream md5s(FrameChecksums("video.mkv"));
  for (std::string line; std::getline(md5s, line);)
    if (!line.empty() && line[0] != '#') checksums.push_back(line.substr(line.rfind(',') + 1));
  ASSERT_EQ(checksums.size(), frames);
  int repeats = 0, compared = 0;
  for (size_t k = 1; k < checksums.size(); ++k) {
    const double t = double(k) * kFrameSeconds;
    bool near_part_start = false;
    for (const Chapter& c : chapters) near_part_start |= t > c.start - 0.1 && t < c.start + 0.4;
    if (t < chapters[0].start || t > chapters[5].start || near_part_start) continue;
    ++compared;
    if (checksums[k] == checksums[k - 1]) {
      ++repeats;
      ADD_FAILURE() << "frame " << k << " repeats the one before";
    }
  }
  EXPECT_GT(compared, 300);
  EXPECT_EQ(repeats, 0);

  ExpectCuePicturesInVideo(0);
}

TEST_F(VideoRun, TwoRunsGiveTheSameFramesAndSound) {
  ASSERT_EQ(Run("first.mkv"), 0) << Stderr();
  ASSERT_EQ(Run("second.mkv"), 0) << Stderr();
  const std::string first = FrameChecksums("first.mkv");
  EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 900);
  EXPECT_TRUE(first == FrameChecksums("second.mkv"));
  EXPECT_TRUE(DecodedSound("first.mkv") == DecodedSound("second.mkv"));
}

// Square pixels for sites that ignore the stored shape: 640N x 480N; and the lossy form in
// Matroska.
TEST_F(VideoRun, ScaleAndShareSettings) {
  ASSERT_EQ(Run("video.mkv", "VPC_VIDEO_SCALE=2 VPC_VIDEO_QUALITY=share"), 0) << Stderr();
  EXPECT_EQ(Probe("-show_entries stream=codec_name,width,height,display_aspect_ratio,pix_fmt "
                  "-of csv=p=0"),
            "h264,1280,960,4:3,yuv420p\naac\n");
  EXPECT_NEAR(double(FrameCount()), MachineSeconds() / kFrameSeconds, 1.0);
  // Refused before the run: settings out of range, a lossless video in a container that cannot
  // hold its sound, a name that names no container.
  for (const char* bad : {"VPC_VIDEO_SCALE=0", "VPC_VIDEO_QUALITY=best"})
    EXPECT_EQ(Run("bad.mkv", bad), 1) << bad;
  EXPECT_EQ(Run("bad.mp4", "VPC_VIDEO_QUALITY=lossless"), 1);
  EXPECT_EQ(Run("bad.avi"), 1);
  for (const char* name : {"bad.mkv", "bad.mp4", "bad.avi"}) EXPECT_FALSE(fs::exists(dir / name));
}

// The name decides the form: MP4 with H.264 (High, 4:2:0) and AAC, its index at the front; WebM
// with VP9 and Opus; each as long as the run, with every frame. ./run --video refuses any other
// name before it runs anything.
TEST_F(VideoRun, ShareFormsByName) {
  struct Form {
    const char* file;
    const char* format;
    const char* streams;
  };
  const Form forms[] = {
      {"share.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264,High,640,400,yuv420p\naac,LC,fltp\n"},
      {"share.webm", "matroska,webm", "vp9,Profile 0,640,400,yuv420p\nopus,unknown,fltp\n"},
  };
  for (const Form& form : forms) {
    ASSERT_EQ(Run(form.file), 0) << Stderr();
    EXPECT_EQ(Probe("-show_entries format=format_name -of default=nw=1:nk=1", form.file),
              std::string(form.format) + "\n");
    EXPECT_EQ(Probe("-show_entries stream=codec_name,profile,width,height,pix_fmt -of csv=p=0 "
                    "-select_streams V",
                    form.file) +
                  Probe("-show_entries stream=codec_name,profile,sample_fmt -of csv=p=0 "
                        "-select_streams a",
                        form.file),
              form.streams)
        << form.file;
    EXPECT_NEAR(std::stod(Probe("-show_entries format=duration -of csv=p=0", form.file)),
                MachineSeconds(), 3 * kFrameSeconds)
        << form.file;
  }
  // MP4: the index (moov) before the pictures and sound (mdat), so a browser plays at once.
  const std::string mp4 = ReadFile(dir / "share.mp4");
  std::vector<std::string> boxes;
  for (size_t at = 0; at + 8 <= mp4.size();) {
    const uint32_t size = uint32_t(uint8_t(mp4[at])) << 24 | uint32_t(uint8_t(mp4[at + 1])) << 16 |
                          uint32_t(uint8_t(mp4[at + 2])) << 8 | uint8_t(mp4[at + 3]);
    boxes.push_back(mp4.substr(at + 4, 4));
    if (size < 8) break;
    at += size;
  }
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  EXPECT_TRUE(moov != boxes.end() && mdat != boxes.end() && moov < mdat)
      << testing::PrintToString(boxes);

  const std::string refused = "cd '" + dir.string() + "' && '" SOURCE_DIR
                              "/scripts/run-video' --video film.avi > run.txt 2>&1";
  const int status = std::system(refused.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << ReadFile(dir / "run.txt");
  EXPECT_FALSE(fs::exists(dir / "film.avi"));
  EXPECT_FALSE(fs::exists(dir / "film.avi.part"));
}

// Lossless with a scale: the frames at the cues are the pictures, each dot N pixels wide and each
// scan line 1.2N rows high.
TEST_F(VideoRun, ScaledLosslessFramesAreThePicturesEnlarged) {
  ASSERT_EQ(Run("video.mkv", "VPC_VIDEO_SCALE=2"), 0) << Stderr();
  EXPECT_EQ(Probe("-select_streams v:0 -show_entries stream=codec_name,width,height,"
                  "display_aspect_ratio,pix_fmt -of csv=p=0"),
            "h264,1280,960,4:3,gbrp\n");
  ExpectCuePicturesInVideo(2);
}

// What goes wrong leaves what was there and says why: a folder that is not there, a file too big
// for what the disk (here: the process's file size limit) takes, an interrupted run.
TEST_F(VideoRun, FailuresLeaveTheEarlierFileAndNoPart) {
  const std::string earlier = "an earlier video";
  std::ofstream(dir / "video.mkv") << earlier;

  EXPECT_EQ(Run((dir / "no-such-folder" / "video.mkv").string()), 1);
  EXPECT_NE(Stderr().find("cannot write the video to"), std::string::npos) << Stderr();
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));

  // A limit of 16 MiB on the files the run writes: the machine's shared memory (9.4 MB) and the
  // WAV (2.5 MB) fit, the video does not. (A small tmpfs would need the right to mount one.)
  int status = std::system(("trap '' XFSZ; ulimit -f 32768; " + Command("video.mkv")).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << Stderr();
  EXPECT_NE(Stderr().find("video not written: cannot write"), std::string::npos) << Stderr();
  EXPECT_EQ(ReadFile(dir / "video.mkv"), earlier);
  EXPECT_FALSE(fs::exists(dir / "video.mkv.part"));

  for (int signal : {SIGINT, SIGTERM}) {
    const pid_t pid = StartLauncher("video.mkv");
    ASSERT_GT(pid, 0);
    // Interrupted once the video has begun to grow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           !(fs::exists(dir / "video.mkv.part") && fs::file_size(dir / "video.mkv.part") > 1000000))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(dir / "video.mkv.part"));
    kill(pid, signal);
    int child_status = 0;
    waitpid(pid, &child_status, 0);
    EXPECT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 128 + signal)
        << "status " << child_status;
    EXPECT_NE(Stderr().find("video not written: the run was interrupted"), std::string::npos)
        << Stderr();
    EXPECT_EQ(ReadFile(dir / "video.mkv"), earlier);
    EXPECT_FALSE(fs::exists(dir / "video.mkv.part"));
  }
}

}  // namespace

namespace {

// ./run --video typed at a terminal with no key piped in: the prompt's key is asked for on the
// terminal and given to the launcher, and the run stays headless (the screen is not drawn over the
// progress line). A refused key ("x") ends the launcher at once: exit 3, nothing played.
TEST_F(VideoRun, AtATerminalAsksForTheKeyAndRunsHeadless) {
  if (std::system("command -v script > /dev/null") != 0) GTEST_SKIP() << "no script(1)";
  std::ofstream(dir / "key.txt") << "x";
  // script(1) gives ./run a terminal for its standard input and output.
  const std::string command = "cd '" + dir.string() + "' && script -qec \"'" SOURCE_DIR
                              "/run' --video '" + (dir / "video.mkv").string() +
                              "'\" typescript.txt < key.txt > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  const std::string seen = ReadFile(dir / "typescript.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << seen;
  EXPECT_NE(seen.find("GUS base port, choose free port for no sound(2x0)?"), std::string::npos)
      << seen;
  EXPECT_NE(seen.find("nothing played"), std::string::npos) << seen;
  // The terminal screen would switch to the alternate screen and hide the cursor.
  EXPECT_EQ(seen.find("\033[?1049h"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("\033[?25l"), std::string::npos) << seen;
}

}  // namespace
