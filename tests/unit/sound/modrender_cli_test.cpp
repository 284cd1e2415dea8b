// modrender as a user meets it: a WAV file of the song, a summary, and for a file it cannot
// render one line on standard error, a non-zero exit code and no file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/modfile/mod_writer.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;  // exit code, or 128 + signal
  std::string out, err;
};

class ModrenderCli : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("modrender-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return Path(name);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  Result Run(const std::string& args) {
    const std::string command = std::string(BIN_DIR) + "/modrender " + args + " >" +
                                Path("out.txt") + " 2>" + Path("err.txt") + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Read(Path("out.txt")),
            Read(Path("err.txt"))};
  }

  // Only the module (and the captured output) in the folder: nothing else was left behind.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "out.txt" && name != "err.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

std::vector<uint8_t> TinyModule() {
  modfile::Module mod;
  mod.title = "tiny";
  std::vector<int8_t> wave(64);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t(i < 32 ? 60 : -60);
  mod.samples[0] = {
      .name = "square", .data = wave, .volume = 64, .loop_start = 0, .loop_length = 64};
  mod.patterns.push_back(modfile::Pattern(4).Set(0, 0, "C-2 01 000").Set(32, 1, "G-2 01 000"));
  mod.patterns.push_back(modfile::Pattern(4).Set(0, 2, "E-2 01 000").Set(16, 3, "--- 00 D00"));
  mod.orders = {0, 1};
  return modfile::WriteMod(mod);
}

struct WavHeader {
  uint32_t rate = 0;
  uint16_t channels = 0, bits = 0;
  uint32_t frames = 0;
};

WavHeader ReadWav(const std::string& bytes) {
  WavHeader h;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0)
    return h;
  std::memcpy(&h.channels, &bytes[22], 2);
  std::memcpy(&h.rate, &bytes[24], 4);
  std::memcpy(&h.bits, &bytes[34], 2);
  uint32_t data = 0;
  std::memcpy(&data, &bytes[40], 4);
  h.frames = data / 4;
  EXPECT_EQ(bytes.size(), 44u + data);
  return h;
}

TEST_F(ModrenderCli, RendersOnePassTo44100HzStereoAndSummarizes) {
  const std::string mod = Write("tiny.mod", TinyModule());
  const Result r = Run(mod + " -o " + Path("tiny.wav"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const WavHeader wav = ReadWav(Read(Path("tiny.wav")));
  EXPECT_EQ(wav.rate, 44100u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.bits, 16);
  // Pattern 0 whole, pattern 1 up to its break at row 16: 81 rows of 6 ticks at 50 a second.
  const double seconds = 81 * 6 * 0.02;
  EXPECT_NEAR(wav.frames / 44100.0, seconds, 0.02);
  EXPECT_NE(r.out.find("\"tiny\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("4 channels"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("positions 1-2, 81 rows"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("position 1 came round"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0:09.7"), std::string::npos) << r.out;
  EXPECT_EQ(Files(), (std::vector<std::string>{"tiny.mod", "tiny.wav"}));
}

TEST_F(ModrenderCli, RendersGivenSecondsAtTheCardsOwnRate) {
  const std::string mod = Write("tiny.mod", TinyModule());
  const Result r = Run(mod + " -o " + Path("card.wav") + " --seconds 12.5 --card-rate --quiet");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const WavHeader wav = ReadWav(Read(Path("card.wav")));
  EXPECT_EQ(wav.rate, 30870u);  // 617400 / 20 voices
  EXPECT_NEAR(double(wav.frames), 12.5 * 617400 / 20, 1.0);
}

TEST_F(ModrenderCli, RefusesBadFilesWithOneLineAndLeavesNothing) {
  std::vector<uint8_t> variant = TinyModule();
  std::memcpy(&variant[1080], "M!K!", 4);
  std::vector<uint8_t> truncated = TinyModule();
  truncated.resize(1084 + 1000);
  const std::string text = "hello, this is not a module\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  for (const Case& c :
       {Case{"variant.mod", variant, "\"M!K!\""}, Case{"truncated.mod", truncated, "patterns"},
        Case{"text.mod", {text.begin(), text.end()}, "too short"}}) {
    const std::string mod = Write(c.name, c.bytes);
    const Result r = Run(mod + " -o " + Path("out.wav"));
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("modrender: " + mod + ": ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.wav"))) << c.name;
    EXPECT_FALSE(fs::exists(Path("out.wav.part"))) << c.name;
    fs::remove(mod);
  }
}

TEST_F(ModrenderCli, ReportsFilesItCannotReadOrWrite) {
  const std::string mod = Write("tiny.mod", TinyModule());
  Result r = Run(Path("missing.mod") + " -o " + Path("out.wav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
  r = Run(mod + " -o " + Path("no/such/folder/out.wav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot create"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"tiny.mod"}));
}

TEST_F(ModrenderCli, WritesThroughFifosAndLinksAndNeverOverTheInput) {
  const std::string mod = Write("a.mod", TinyModule());
  const std::string original = Read(mod);
  // A FIFO: its reader gets a WAV, and it stays a FIFO.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  std::string heard;
  std::thread reader([&] { heard = Read(Path("fifo")); });
  Result r = Run(mod + " -o " + Path("fifo") + " --seconds 1 -q");
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(heard.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(heard.size(), 44u + 44100 * 4);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Path("fifo"))));
  // A link: the file behind it gets the WAV, the link stays a link.
  fs::create_directory(Path("behind"));
  fs::create_symlink(Path("behind/real.wav"), Path("link.wav"));
  r = Run(mod + " -o " + Path("link.wav") + " --seconds 1 -q");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("link.wav"))));
  EXPECT_EQ(ReadWav(Read(Path("behind/real.wav"))).frames, 44100u);
  // The input itself, also through a link: refused before anything is written.
  fs::create_symlink(mod, Path("to-input.wav"));
  for (const std::string& out : {mod, Path("to-input.wav")}) {
    r = Run(mod + " -o " + out + " --seconds 1 -q");
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    EXPECT_EQ(Read(mod), original);
  }
  EXPECT_FALSE(fs::exists(Path("a.mod.part")));
  // A directory.
  r = Run(mod + " -o " + Path("behind"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "modrender: " + Path("behind") + ": is a directory\n");
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"a.mod", "behind", "fifo", "link.wav", "to-input.wav"}));
}

TEST_F(ModrenderCli, ACharacterDeviceIsWrittenThroughAndStaysADevice) {
  // A terminal of our own (a pseudo-terminal in raw mode) stands for /dev/null and the like.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  const int keep_open = open(device.c_str(), O_RDWR | O_NOCTTY);  // no hang-up between opens
  ASSERT_GE(keep_open, 0);
  termios raw;
  tcgetattr(keep_open, &raw);
  cfmakeraw(&raw);
  tcsetattr(keep_open, TCSANOW, &raw);
  size_t heard = 0;
  std::atomic<bool> ran{false};
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        if (ran) break;  // the run is over and nothing more comes
        continue;
      }
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      heard += size_t(n);
    }
  });
  const std::string mod = Write("tiny.mod", TinyModule());
  const Result r = Run(mod + " -o " + device + " --seconds 1 -q");
  ran = true;
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(heard, 44u + 44100 * 4);
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));  // while it is ours
  EXPECT_FALSE(fs::exists(device + ".part"));
  close(keep_open);
  close(master);
}

TEST_F(ModrenderCli, StandardOutputGetsAStreamedWavAndTheSummaryGoesToStandardError) {
  const std::string mod = Write("tiny.mod", TinyModule());
  const Result r = Run(mod + " -o - --seconds 0.5");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 44u + 22050 * 4);
  EXPECT_EQ(r.out.compare(0, 4, "RIFF"), 0);
  uint32_t rate = 0;
  std::memcpy(&rate, &r.out[24], 4);
  EXPECT_EQ(rate, 44100u);
  EXPECT_NE(r.err.find("0:00.500"), std::string::npos) << r.err;
}

// Standard output a terminal (a pseudo-terminal that script(1) gives it): binary sound would only
// garble it, so modrender refuses as a usage error and writes nothing there.
TEST_F(ModrenderCli, RefusesATerminalAsStandardOutput) {
  const std::string mod = Write("tiny.mod", TinyModule());
  const std::string command = "script -qec '" + std::string(BIN_DIR) + "/modrender " + mod +
                              " -o - --seconds 0.5' /dev/null >" + Path("tty.txt") + " </dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string seen = Read(Path("tty.txt"));
  EXPECT_NE(seen.find("modrender: standard output is a terminal"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("RIFF"), std::string::npos);
  EXPECT_LT(seen.size(), 400u) << "more than the message reached the terminal";
}

TEST_F(ModrenderCli, SaysOnceWhichEffectsThePlayerLeavesOut) {
  modfile::Module mod;
  std::vector<int8_t> wave(64, 50);
  mod.samples[0] = {.name = "w", .data = wave, .volume = 64, .loop_start = 0, .loop_length = 64};
  mod.patterns.push_back(modfile::Pattern(4)
                             .Set(0, 0, "C-2 01 E60")
                             .Set(1, 1, "C-2 01 840")
                             .Set(2, 1, "--- 00 8C0")
                             .Set(3, 0, "--- 00 E61")
                             .Set(4, 2, "--- 00 D00"));
  // A pattern the order list never plays: its effects do not count.
  mod.patterns.push_back(modfile::Pattern(4).Set(0, 0, "--- 00 EE2"));
  mod.orders = {0, 1};
  mod.song_length = 1;
  const std::string path = Write("loop.mod", modfile::WriteMod(mod));
  Result r = Run(path + " -o " + Path("loop.wav"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "modrender: " + path +
                       ": note: it uses effects the player leaves out: 8xx panning (2 cells), E6x "
                       "pattern loop (2 cells); they are not played, and the song's length may "
                       "differ\n");
  r = Run(path + " -o " + Path("loop.wav") + " -q");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(ModrenderCli, ExplainsItsUsage) {
  const std::string mod = Write("tiny.mod", TinyModule());
  for (const std::string& args : {std::string(""), mod, mod + " -o", mod + " -o x.wav --seconds",
                                  mod + " -o x.wav --seconds -3", mod + " -o x.wav --rate 44.1",
                                  mod + " -o x.wav --rate 22050 --card-rate",
                                  mod + " -o x.wav --loud", mod + " " + mod + " -o x.wav"}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: modrender FILE.mod -o OUT.wav"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"tiny.mod"}));
}

TEST_F(ModrenderCli, InterruptedRenderLeavesNoPartialWav) {
  const std::string mod = Write("tiny.mod", TinyModule());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string bin = std::string(BIN_DIR) + "/modrender";
    const std::string out = Path("long.wav");
    const int err = open(Path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    execl(bin.c_str(), "modrender", mod.c_str(), "-o", out.c_str(), "--seconds", "86400", "-q",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until it has written sound (its handler of Ctrl-C is in place by then), then stop it.
  const std::string part = Path("long.wav.part");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto wrote_sound = [&] {
    std::error_code error;
    return fs::file_size(part, error) > 44 && !error;
  };
  while (!wrote_sound() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(wrote_sound()) << "no sound written within a minute";
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(Read(Path("err.txt")).find("stopped; no WAV file written"), std::string::npos);
  EXPECT_EQ(Files(), (std::vector<std::string>{"tiny.mod"}));
}

}  // namespace
