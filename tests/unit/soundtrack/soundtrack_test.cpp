// The soundtrack data/rua-tem.mod: made by modgen, shaped for the launcher's cues, and written
// with the effects our player knows in the way other players read them too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/soundtrack/soundtrack_file.h"
#include "tools/modfile/mod_reader.h"
#include "tools/modfile/song_walk.h"

namespace {

using modfile::Cell;
using soundtrack::CommittedSong;
using soundtrack::ReadBytes;

// A cell with its place in the song, positions and rows counted from 0.
struct Played {
  int order, row, channel;
  Cell cell;
};

// Every cell of every row that plays, in the order they play.
std::vector<Played> PlayedCells(const modfile::Module& mod) {
  std::vector<Played> cells;
  for (const modfile::RowVisit& visit : modfile::WalkSong(mod).rows) {
    const modfile::Pattern& pattern = mod.patterns[mod.orders[visit.order]];
    for (int channel = 0; channel < pattern.channels; ++channel) {
      cells.push_back({visit.order, visit.row, channel, pattern.At(visit.row, channel)});
    }
  }
  return cells;
}

const Cell& At(const modfile::Module& mod, int position, int row, int channel) {
  return mod.patterns[mod.orders[position - 1]].At(row, channel);
}

std::string EffectKind(const Cell& c) {
  const int sub = c.param >> 4;
  switch (c.effect) {
    case 0x0:
      return c.param != 0 ? "arpeggio" : "";
    case 0x1:
      return "portamento up";
    case 0x2:
      return "portamento down";
    case 0x3:
      return "tone portamento";
    case 0x4:
      return "vibrato";
    case 0x9:
      return "sample offset";
    case 0xA:
      return "volume slide";
    case 0xB:
      return "position jump";
    case 0xC:
      return "set volume";
    case 0xD:
      return "pattern break";
    case 0xF:
      return c.param < 32 ? "speed" : "tempo";
    case 0xE:
      if (sub == 0x9) return "retrigger";
      if (sub == 0xC) return "note cut";
      if (sub == 0xD) return "note delay";
      if (sub == 0x1 || sub == 0x2 || sub == 0xA || sub == 0xB) return "fine slides";
      return "E" + std::to_string(sub);
    default:
      return "effect " + std::to_string(c.effect);
  }
}

TEST(Soundtrack, ModgenRegeneratesTheCommittedFile) {
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("rua-tem-" + std::to_string(getpid()) + ".mod");
  const std::string command = std::string(BIN_DIR) + "/modgen " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<uint8_t> made = ReadBytes(out.string());
  std::filesystem::remove(out);
  const std::vector<uint8_t> committed = CommittedSong();
  ASSERT_EQ(made.size(), committed.size());
  const auto diff = std::mismatch(made.begin(), made.end(), committed.begin());
  EXPECT_TRUE(diff.first == made.end())
      << "first difference at byte " << (diff.first - made.begin())
      << ": run build/bin/modgen data/rua-tem.mod and commit it with its source";

  EXPECT_NE(std::system((std::string(BIN_DIR) + "/modgen 2>/dev/null").c_str()), 0);
}

TEST(Soundtrack, IsAFourChannelModuleOfTwentyThreePositions) {
  const std::vector<uint8_t> bytes = CommittedSong();
  EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
  const modfile::Module mod = modfile::ReadMod(bytes);
  EXPECT_EQ(mod.Channels(), 4);
  // 31 sample headers, the patterns, the samples and nothing else.
  EXPECT_EQ(modfile::LayoutOf(mod).pattern_data, 1084u);
  EXPECT_EQ(modfile::LayoutOf(mod).size, bytes.size());
  EXPECT_GE(mod.song_length, 23);
  EXPECT_LT(bytes.size(), 64u * 1024u) << "keep the samples short";
  // It plays through its positions in order, then starts over.
  const modfile::SongWalk walk = modfile::WalkSong(mod);
  int expected = 0;
  for (const modfile::RowVisit& visit : walk.rows) {
    if (visit.order != expected) {
      EXPECT_EQ(visit.order, expected + 1) << "at row " << visit.row;
      expected = visit.order;
    }
  }
  EXPECT_EQ(expected, mod.song_length - 1);
  EXPECT_EQ(walk.loop_order, 0);
  EXPECT_EQ(walk.loop_row, 0);
}

TEST(Soundtrack, LastsAboutThreeMinutes) {
  const modfile::SongWalk walk = modfile::WalkSong(modfile::ReadMod(CommittedSong()));
  EXPECT_GT(walk.seconds, 170);
  EXPECT_LT(walk.seconds, 190);
  // And the final chord comes near the end, not long before it.
  const auto last =
      std::find_if(walk.rows.begin(), walk.rows.end(), [](const auto& v) { return v.order == 22; });
  ASSERT_NE(last, walk.rows.end());
  EXPECT_GT(last->start, walk.seconds - 6);
}

TEST(Soundtrack, UsesAtLeastTwelveKindsOfEffect) {
  std::set<std::string> kinds;
  for (const Played& p : PlayedCells(modfile::ReadMod(CommittedSong()))) {
    const std::string kind = EffectKind(p.cell);
    if (!kind.empty()) kinds.insert(kind);
  }
  std::string list;
  for (const std::string& kind : kinds) list += kind + ", ";
  EXPECT_GE(kinds.size(), 12u) << list;
  const std::set<std::string> known = {
      "arpeggio",      "portamento up", "portamento down", "tone portamento",
      "vibrato",       "volume slide",  "set volume",      "sample offset",
      "pattern break", "position jump", "speed",           "tempo",
      "retrigger",     "note cut",      "note delay",      "fine slides"};
  for (const std::string& kind : kinds) EXPECT_TRUE(known.count(kind)) << kind;
}

// Where our player and the usual trackers part ways, the song stays on common ground, so that
// independent players play it as we do.
TEST(Soundtrack, WritesEffectsEveryPlayerReadsAlike) {
  const modfile::Module mod = modfile::ReadMod(CommittedSong());
  for (const Played& p : PlayedCells(mod)) {
    const Cell& c = p.cell;
    SCOPED_TRACE("position " + std::to_string(p.order + 1) + " row " + std::to_string(p.row + 1) +
                 " channel " + std::to_string(p.channel + 1) + ": " + modfile::FormatCell(c));
    const int x = c.param >> 4, y = c.param & 15;
    if (c.effect == 0xF) {
      EXPECT_NE(c.param, 0);  // F00 stops other players
      if (c.param >= 32) {
        EXPECT_EQ(c.param % 5, 0) << "a tempo of whole ticks per second";
      }
    }
    if (c.effect == 0x5 || c.effect == 0x6) {
      EXPECT_TRUE(x == 0 || y == 0);
    }
    if (c.effect == 0xD) {
      EXPECT_TRUE(x <= 6 && y <= 9 && 10 * x + y < 64);
    }
    if (c.effect == 0xE) {
      EXPECT_FALSE(x == 0 || (x >= 3 && x <= 8) || x >= 0xE) << "an E command we do not play";
      if (x == 0xC || x == 0xD || x == 0x9) {
        EXPECT_NE(y, 0);
      }
      if (x == 0xD) {
        EXPECT_NE(c.period, 0) << "a note delay without a note";
      }
    }
    if (c.effect == 0x9) {
      EXPECT_NE(c.param, 0);
      ASSERT_NE(c.sample, 0);
      EXPECT_LT(c.param * 256u, mod.samples[c.sample - 1].data.size());
    }
    if (c.effect == 0xC) {
      EXPECT_LE(c.param, 64);
    }
    if (c.sample != 0) {
      EXPECT_FALSE(mod.samples[c.sample - 1].data.empty());
    }
  }
  for (const modfile::Sample& s : mod.samples) {
    EXPECT_LE(s.loop_start + s.loop_length, s.data.size()) << s.name;
    EXPECT_LE(s.finetune, 15) << s.name;
    EXPECT_LE(s.volume, 64) << s.name;
  }
}

// The launcher's cue table: (position, row) from 1, as its entries fire. An entry fires when
// its row starts, row 0 or 1 when the position starts.
const std::vector<std::pair<int, int>> kCues = {
    {1, 0},   {1, 2},   {1, 4},   {1, 6},   {1, 12},  {1, 14},  {1, 16},  {1, 18},  {1, 24},
    {1, 26},  {1, 32},  {1, 34},  {1, 36},  {1, 38},  {1, 46},  {1, 48},  {2, 1},   {2, 32},
    {3, 1},   {3, 32},  {3, 36},  {3, 40},  {3, 44},  {6, 1},   {8, 1},   {10, 1},  {11, 1},
    {11, 32}, {12, 0},  {12, 8},  {12, 16}, {12, 24}, {12, 32}, {12, 40}, {12, 48}, {12, 56},
    {13, 0},  {13, 8},  {13, 16}, {13, 24}, {13, 32}, {13, 40}, {13, 48}, {13, 56}, {14, 0},
    {14, 8},  {14, 16}, {14, 24}, {14, 32}, {14, 40}, {14, 48}, {14, 56}, {15, 1},  {16, 1},
    {20, 1},  {21, 1},  {21, 48}, {23, 1}};

// Where the demonstration changes part (the cues 30 and 1).
const std::vector<std::pair<int, int>> kPartChanges = {{1, 48},  {2, 32}, {11, 1},
                                                       {11, 32}, {15, 1}, {23, 1}};

int RowIndex(int cue_row) {
  return std::max(cue_row - 1, 0);
}

TEST(Soundtrack, StrikesTheDrumsOnTheCuesWithinPositions) {
  const modfile::Module mod = modfile::ReadMod(CommittedSong());
  for (const auto& [position, row] : kCues) {
    if (row <= 1) continue;  // those fire at a position's start, wherever the beat lies
    const Cell& drum = At(mod, position, RowIndex(row), 0);
    EXPECT_NE(drum.period, 0) << "no drum at position " << position << " row " << row;
  }
}

TEST(Soundtrack, ChangesWhereThePartsChange) {
  const modfile::Module mod = modfile::ReadMod(CommittedSong());
  for (const auto& [position, row] : kPartChanges) {
    int notes = 0;
    for (int channel = 0; channel < 4; ++channel) {
      notes += At(mod, position, RowIndex(row), channel).period != 0;
    }
    EXPECT_GE(notes, 3) << "position " << position << " row " << row;
  }
  // The music before each change is not the music after it: in the bar before and the bar
  // after, the channels play different samples or notes.
  const std::vector<Played> cells = PlayedCells(mod);
  for (const auto& [position, row] : kPartChanges) {
    const auto at = std::find_if(cells.begin(), cells.end(), [&](const Played& p) {
      return p.order == position - 1 && p.row == RowIndex(row);
    });
    ASSERT_NE(at, cells.end());
    const ptrdiff_t bar = 16 * 4, here = at - cells.begin();
    if (here < bar) continue;  // the first change has no whole bar before it
    std::set<std::pair<int, int>> before, after;
    for (ptrdiff_t i = here - bar; i < here; ++i)
      before.insert({cells[i].cell.sample, cells[i].cell.period});
    for (ptrdiff_t i = here; i < std::min<ptrdiff_t>(here + bar, std::ssize(cells)); ++i) {
      after.insert({cells[i].cell.sample, cells[i].cell.period});
    }
    EXPECT_NE(before, after) << "position " << position << " row " << row;
  }
}

TEST(Soundtrack, EndsWithAFinalChordAtPositionTwentyThree) {
  const modfile::Module mod = modfile::ReadMod(CommittedSong());
  ASSERT_EQ(mod.song_length, 23);
  std::set<int> samples;
  for (int channel = 0; channel < 4; ++channel) {
    const Cell& hit = At(mod, 23, 0, channel);
    EXPECT_NE(hit.period, 0) << "channel " << channel + 1;
    samples.insert(hit.sample);
  }
  EXPECT_EQ(samples.size(), 4u);
  // After it the chord rings out: no new note until the song starts over.
  for (const Played& p : PlayedCells(mod)) {
    if (p.order == 22 && p.row > 0) {
      EXPECT_EQ(p.cell.period, 0) << "row " << p.row + 1;
    }
  }
}

}  // namespace
