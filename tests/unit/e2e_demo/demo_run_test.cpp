// The whole demonstration, headless: the launcher with the six real parts and a short module that
// reaches position 23 fast, on the virtual clock, with sound and pictures kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../launcher/expected_cues.h"
#include "../launcher/spine_test_support.h"
#include "short_song.h"

namespace fs = std::filesystem;

namespace {

using spine_test::ReadFile;

struct Boundary {
  int order, row;
};
// Where each part ends, as (order, row) counted from 1.
constexpr Boundary kPartEnds[6] = {{1, 48}, {2, 32}, {11, 1}, {11, 32}, {15, 1}, {23, 1}};

int PartAt(int order, int row) {
  for (int i = 0; i < 6; ++i)
    if (order < kPartEnds[i].order || (order == kPartEnds[i].order && row < kPartEnds[i].row))
      return i + 1;
  return 6;
}

class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e_demo::MakeDemoFolder("demo-run");
  }
  void TearDown() override { fs::remove_all(dir); }

  int Run() {
    std::string command = "cd '" + dir.string() + "' && printf 2 | env VPC_CLOCK=virtual" +
                          " VPC_SOUND=wav:out.wav VPC_FRAMES_DIR=frames PARTCUES=CUES '" BIN_DIR
                          "/launch'" +
                          " > stdout.txt 2> stderr.txt";
    return std::system(command.c_str());
  }

  fs::path dir;
};

TEST_F(DemoRun, PlaysTheSongWhileTheSixPartsRunInOrder) {
  ASSERT_EQ(Run(), 0) << ReadFile(dir / "stderr.txt");

  // Every part was found and ran to its end: the closing part leaves its end text on the screen,
  // above the row where the launcher leaves the cursor (22), nothing else.
  std::string screen = ReadFile(dir / "stdout.txt");
  EXPECT_NE(screen.find("r u a - t e m"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Thanks for watching."), std::string::npos) << screen;
  EXPECT_LT(std::count(screen.begin(), screen.end(), '\n'), 21) << screen;
  // The credits read as a table: their labels start in one column.
  std::vector<size_t> credit_columns;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    size_t first = line.find_first_not_of(' ');
    for (const char* label : {"music ", "player ", "parts "})
      if (first != std::string::npos && line.compare(first, strlen(label), label) == 0)
        credit_columns.push_back(first);
  }
  ASSERT_EQ(credit_columns.size(), 3u) << screen;
  EXPECT_EQ(std::set<size_t>(credit_columns.begin(), credit_columns.end()).size(), 1u) << screen;

  // The sound: 44100 Hz stereo 16-bit, as long as the song up to position 23 row 1 (22 positions
  // of 64 rows at 102 ticks per second, about 13.8 s), not silent.
  std::string wav = ReadFile(dir / "out.wav");
  ASSERT_GT(wav.size(), 44u);
  double seconds = double(wav.size() - 44) / (44100 * 4);
  EXPECT_GT(seconds, 13.8);
  EXPECT_LT(seconds, 16.0);
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8))));
  EXPECT_GT(peak, 2000);

  // The pictures at the cues: each part that was caught draws a picture of its own.
  std::map<int, std::set<std::string>> pictures_by_part;
  for (const auto& entry : fs::directory_iterator(dir / "frames")) {
    int order = 0, row = 0;
    std::string name = entry.path().filename().string();
    ASSERT_EQ(sscanf(name.c_str(), "frame-%*d-o%d-r%d", &order, &row), 2) << name;
    pictures_by_part[PartAt(order, row)].insert(ReadFile(entry.path()));
  }
  EXPECT_GE(pictures_by_part.size(), 4u);
  std::set<std::string> all;
  size_t total = 0;
  for (const auto& [part, pictures] : pictures_by_part) {
    total += pictures.size();
    all.insert(pictures.begin(), pictures.end());
  }
  EXPECT_EQ(all.size(), total) << "two parts drew the same picture";
}

// What the parts saw, in running order: the record at each change, read from inside the parts.
struct Seen {
  int order, row, cue;
};

TEST_F(DemoRun, PartsSeeTheCuesAtTheTablesPositions) {
  using cue_test::ExpectedCue, cue_test::kExpectedCues, cue_test::kExpectedCueCount;
  ASSERT_EQ(Run(), 0) << ReadFile(dir / "stderr.txt");
  std::vector<Seen> changes;  // only where the cue changed
  int last_cue = 0;
  for (int part = 1; part <= 6; ++part) {
    std::ifstream in(dir / ("CUES" + std::to_string(part) + ".TXT"));
    ASSERT_TRUE(in) << "part " << part << " kept no record";
    Seen s;
    int lines = 0;
    while (in >> s.order >> s.row >> s.cue) {
      ++lines;
      if (s.cue != last_cue) changes.push_back(s);
      last_cue = s.cue;
    }
    EXPECT_GT(lines, 0) << "part " << part;
  }
  // A part polls once a frame and can miss a burst, so what it saw must be a subsequence of the
  // table, each cue seen at or after its entry's position.
  int next = 0;
  for (const Seen& s : changes) {
    while (next < kExpectedCueCount && kExpectedCues[next].cue != s.cue) ++next;
    ASSERT_LT(next, kExpectedCueCount)
        << "cue " << s.cue << " at " << s.order << "/" << s.row << " is not next in the table";
    const ExpectedCue& entry = kExpectedCues[next];
    EXPECT_TRUE(s.order > entry.order || (s.order == entry.order && s.row >= entry.row))
        << "cue " << s.cue << " seen at " << s.order << "/" << s.row << " before its entry "
        << entry.order << "/" << entry.row;
    ++next;
  }
  EXPECT_GE(changes.size(), 20u);  // most cues are far enough apart to be seen
}

}  // namespace
