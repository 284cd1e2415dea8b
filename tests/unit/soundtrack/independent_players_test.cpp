// Independent players (Debian's openmpt123 and xmp) read the soundtrack as we do: the same
// positions and, within a second, the same length as our own walk through its rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "tests/unit/soundtrack/soundtrack_file.h"
#include "tools/modfile/mod_reader.h"
#include "tools/modfile/song_walk.h"

namespace {

// Output of a command, or nothing when the program is not installed.
std::string RunProgram(const std::string& program, const std::string& arguments) {
  if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) return "";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen((program + " " + arguments + " 2>&1").c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

std::smatch Find(const std::string& text, const char* pattern) {
  std::smatch match;
  std::regex_search(text, match, std::regex(pattern));
  return match;
}

struct OurReading {
  double seconds;
  int positions;
};

OurReading Ours() {
  const modfile::Module mod = modfile::ReadMod(soundtrack::CommittedSong());
  return {modfile::WalkSong(mod).seconds, mod.song_length};
}

TEST(SoundtrackIndependentPlayers, OpenMptReadsTheSameSong) {
  const std::string info =
      RunProgram("openmpt123", "--info '" + soundtrack::CommittedSongPath() + "'");
  if (info.empty()) GTEST_SKIP() << "openmpt123 is not installed";
  const OurReading ours = Ours();
  EXPECT_NE(info.find("ProTracker MOD (M.K.)"), std::string::npos) << info;
  const std::smatch channels = Find(info, R"(Channels\.*: (\d+))");
  const std::smatch orders = Find(info, R"(Orders\.*: (\d+))");
  const std::smatch subsongs = Find(info, R"(Subsongs\.*: (\d+))");
  const std::smatch duration = Find(info, R"(Duration\.*: (\d+):(\d+\.\d+))");
  ASSERT_FALSE(channels.empty() || orders.empty() || subsongs.empty() || duration.empty()) << info;
  EXPECT_EQ(std::stoi(channels[1]), 4);
  EXPECT_EQ(std::stoi(orders[1]), ours.positions);
  EXPECT_EQ(std::stoi(subsongs[1]), 1) << "every position is part of the one song";
  const double seconds = 60 * std::stoi(duration[1]) + std::stod(duration[2]);
  EXPECT_NEAR(seconds, ours.seconds, 1.0);
}

TEST(SoundtrackIndependentPlayers, XmpReadsTheSameSong) {
  const std::string info =
      RunProgram("xmp", "--load-only '" + soundtrack::CommittedSongPath() + "'");
  if (info.empty()) GTEST_SKIP() << "xmp is not installed";
  const OurReading ours = Ours();
  const std::smatch length = Find(info, R"(Module length: (\d+) patterns)");
  const std::smatch channels = Find(info, R"(Channels\s*: (\d+))");
  const std::smatch duration = Find(info, R"(Duration\s*: (\d+)min(\d+)s)");
  ASSERT_FALSE(length.empty() || channels.empty() || duration.empty()) << info;
  EXPECT_EQ(std::stoi(length[1]), ours.positions);
  EXPECT_EQ(std::stoi(channels[1]), 4);
  // xmp rounds to whole seconds.
  const double seconds = 60 * std::stoi(duration[1]) + std::stoi(duration[2]);
  EXPECT_NEAR(seconds, ours.seconds, 1.0);
}

}  // namespace
