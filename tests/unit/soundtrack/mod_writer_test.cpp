// The MOD writer: file layout, tags, the 15-sample form, cell encoding, reading back, and the
// song walk that times a module.
#include "tools/modfile/mod_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/modfile/mod_reader.h"
#include "tools/modfile/song_walk.h"

namespace {

using modfile::Cell;
using modfile::Module;
using modfile::WriteMod;

uint16_t BigEndian(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::string Text(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
  return std::string(bytes.begin() + static_cast<ptrdiff_t>(at),
                     bytes.begin() + static_cast<ptrdiff_t>(at + length));
}

Module TwoSamples() {
  Module mod;
  mod.title = "tiny";
  mod.samples[0] = {.name = "ramp", .data = {1, 2, 3, 4, 5, 6}, .volume = 48, .finetune = 15};
  mod.samples[2] = {.name = "loop",
                    .data = std::vector<int8_t>(0x0204, -7),
                    .volume = 64,
                    .loop_start = 0x100,
                    .loop_length = 0x80};
  mod.patterns.emplace_back().Set(0, 0, "C-2 01 000").Set(63, 3, "B-3 25 ECF");
  mod.orders = {0};
  return mod;
}

TEST(ModWriter, LaysOutTheThirtyOneSampleForm) {
  const std::vector<uint8_t> bytes = WriteMod(TwoSamples());
  ASSERT_EQ(bytes.size(), 1084u + 1024u + 6u + 0x204u);
  EXPECT_EQ(Text(bytes, 0, 5), std::string("tiny\0", 5));
  // Sample 1 header at 20: name, length in words, finetune, volume, loop start/length words.
  EXPECT_EQ(Text(bytes, 20, 4), "ramp");
  EXPECT_EQ(BigEndian(bytes, 42), 3);
  EXPECT_EQ(bytes[44], 15);
  EXPECT_EQ(bytes[45], 48);
  EXPECT_EQ(BigEndian(bytes, 46), 0);
  EXPECT_EQ(BigEndian(bytes, 48), 1);  // no loop: one word
  // Sample 3 at 20 + 2 x 30: big-endian words, the loop halved into words.
  EXPECT_EQ(bytes[102], 0x01);
  EXPECT_EQ(bytes[103], 0x02);
  EXPECT_EQ(BigEndian(bytes, 106), 0x80);
  EXPECT_EQ(BigEndian(bytes, 108), 0x40);
  // Song length, restart byte, order table, tag.
  EXPECT_EQ(bytes[950], 1);
  EXPECT_EQ(bytes[951], 0);
  EXPECT_EQ(bytes[952], 0);
  EXPECT_EQ(Text(bytes, 1080, 4), "M.K.");
  // Cells: sample high nibble in byte 0 beside the period's top bits, low nibble in byte 2.
  const std::vector<uint8_t> first(bytes.begin() + 1084, bytes.begin() + 1088);
  EXPECT_EQ(first, (std::vector<uint8_t>{0x01, 0xAC, 0x10, 0x00}));  // C-2 = 428 = 0x1AC
  const size_t last = 1084 + (63 * 4 + 3) * 4;
  const std::vector<uint8_t> cell(bytes.begin() + last, bytes.begin() + last + 4);
  EXPECT_EQ(cell, (std::vector<uint8_t>{0x10, 0x71, 0x9E, 0xCF}));  // B-3 = 113, sample 25
  // Sample data back to back after the patterns.
  EXPECT_EQ(bytes[2108], 1);
  EXPECT_EQ(bytes[2113], 6);
  EXPECT_EQ(static_cast<int8_t>(bytes[2114]), -7);
}

TEST(ModWriter, TagSetsChannelCountAndPatternSize) {
  struct Case {
    const char* tag;
    int channels;
  };
  for (const Case c :
       {Case{"M.K.", 4}, Case{"FLT4", 4}, Case{"6CHN", 6}, Case{"8CHN", 8}, Case{"OCTA", 8}}) {
    SCOPED_TRACE(c.tag);
    Module mod;
    mod.tag = c.tag;
    mod.patterns.emplace_back(c.channels).Set(1, c.channels - 1, "A-1 01 F06");
    mod.orders = {0};
    const std::vector<uint8_t> bytes = WriteMod(mod);
    EXPECT_EQ(mod.Channels(), c.channels);
    EXPECT_EQ(Text(bytes, 1080, 4), c.tag);
    EXPECT_EQ(bytes.size(), 1084u + 256u * c.channels);
    const size_t at = 1084 + (c.channels + c.channels - 1) * 4;  // row 1, last channel
    EXPECT_EQ(bytes[at + 2], 0x1F);
    EXPECT_EQ(bytes[at + 3], 0x06);
  }
}

TEST(ModWriter, WritesTheFifteenSampleFormWithoutTag) {
  Module mod;
  mod.tag = "";
  mod.samples[14] = {
      .name = "last", .data = std::vector<int8_t>(1000, 1), .loop_start = 100, .loop_length = 50};
  mod.patterns.emplace_back().Set(0, 0, "C-3 15 000");
  mod.orders = {0, 0};
  mod.restart = 120;
  const std::vector<uint8_t> bytes = WriteMod(mod);
  ASSERT_EQ(bytes.size(), 600u + 1024u + 1000u);
  EXPECT_EQ(BigEndian(bytes, 20 + 14 * 30 + 22), 500);
  EXPECT_EQ(BigEndian(bytes, 20 + 14 * 30 + 26), 100);  // the loop unchanged
  EXPECT_EQ(BigEndian(bytes, 20 + 14 * 30 + 28), 50);
  EXPECT_EQ(bytes[470], 2);
  EXPECT_EQ(bytes[471], 120);
  EXPECT_EQ(bytes[600 + 2], 0xF0);
  EXPECT_EQ(bytes[1624], 1);

  mod.samples[15].data = {1, 2};
  EXPECT_THROW(WriteMod(mod), std::invalid_argument);
}

TEST(ModWriter, WritesEveryPatternTheOrderTableNames) {
  // Players allocate highest entry + 1 patterns, also for entries beyond the song length.
  Module mod;
  mod.patterns.resize(3);
  mod.orders.assign(101, 0);
  mod.orders[1] = 1;
  mod.orders[2] = 2;
  mod.orders[100] = 9;
  mod.song_length = 3;
  const std::vector<uint8_t> bytes = WriteMod(mod);
  EXPECT_EQ(bytes[950], 3);
  EXPECT_EQ(bytes[952 + 100], 9);
  EXPECT_EQ(bytes.size(), 1084u + 10u * 1024u);
  EXPECT_EQ(modfile::LayoutOf(mod).pattern_count, 10);

  mod.orders = {0, 1};  // pattern 2 is then out of reach
  EXPECT_THROW(WriteMod(mod), std::invalid_argument);
}

TEST(ModWriter, PadsOddSamplesAndPlacesThemByLayout) {
  Module mod = TwoSamples();
  mod.samples[0].data.push_back(7);  // 7 bytes: written as 4 words
  const modfile::Layout layout = modfile::LayoutOf(mod);
  const std::vector<uint8_t> bytes = WriteMod(mod);
  EXPECT_EQ(BigEndian(bytes, 42), 4);
  EXPECT_EQ(layout.sample_data[0], 2108u);
  EXPECT_EQ(layout.sample_data[2], 2116u);
  EXPECT_EQ(bytes[2114], 7);
  EXPECT_EQ(bytes[2115], 0);
  EXPECT_EQ(layout.size, bytes.size());
}

TEST(ModWriter, RejectsWhatAFileCannotHold) {
  const auto with = [](auto change) {
    Module mod = TwoSamples();
    change(mod);
    return mod;
  };
  EXPECT_THROW(WriteMod(with([](Module& m) { m.tag = "2CHN"; })), std::invalid_argument);
  EXPECT_THROW(WriteMod(with([](Module& m) { m.title = std::string(21, 'x'); })),
               std::invalid_argument);
  EXPECT_THROW(WriteMod(with([](Module& m) { m.samples[2].loop_start = 3; })),
               std::invalid_argument);
  EXPECT_THROW(WriteMod(with([](Module& m) { m.samples[0].volume = 65; })), std::invalid_argument);
  EXPECT_THROW(WriteMod(with([](Module& m) { m.samples[0].data.resize(131072); })),
               std::invalid_argument);
  EXPECT_THROW(WriteMod(with([](Module& m) { m.patterns[0] = modfile::Pattern(6); })),
               std::invalid_argument);
  EXPECT_THROW(WriteMod(with([](Module& m) { m.orders.assign(129, 0); })), std::invalid_argument);
}

TEST(ModWriter, ParsesAndFormatsCells) {
  EXPECT_EQ(modfile::ParseCell("C-2 01 A0F"), (Cell{1, 428, 0xA, 0x0F}));
  EXPECT_EQ(modfile::ParseCell("--- .. ..."), Cell{});
  EXPECT_EQ(modfile::ParseCell("F#1 31 e9a"), (Cell{31, 604, 0xE, 0x9A}));
  EXPECT_EQ(modfile::FormatCell(Cell{12, 113, 0xC, 0x40}), "B-3 12 C40");
  EXPECT_EQ(modfile::FormatCell(Cell{0, 907, 0, 0}), "907 00 000");
  for (const char* bad : {"C-4 01 000", "C-2 32 000", "C-2 1 000", "C-2 01 G00", "H-2 01 000"}) {
    EXPECT_THROW(modfile::ParseCell(bad), std::invalid_argument) << bad;
  }
}

TEST(ModWriter, NotePeriodsCoverThreeOctaves) {
  EXPECT_EQ(modfile::Period("C-1"), 856);
  EXPECT_EQ(modfile::Period("A-1"), 508);
  EXPECT_EQ(modfile::Period("C#2"), 404);
  EXPECT_EQ(modfile::Period("B-3"), 113);
  EXPECT_EQ(modfile::NoteNumber("C-2"), 12);
  EXPECT_EQ(modfile::NoteName(35), "B-3");
  for (int note = 1; note < 36; ++note) {
    EXPECT_LT(modfile::kNotePeriods[note], modfile::kNotePeriods[note - 1]);
  }
}

TEST(ModReader, ReadsBackWhatWasWritten) {
  for (const char* tag : {"M.K.", "", "8CHN"}) {
    SCOPED_TRACE(tag);
    Module mod = TwoSamples();
    mod.tag = tag;
    mod.patterns[0] = modfile::Pattern(mod.Channels());
    mod.patterns[0].Set(5, 1, "G#2 03 904");
    mod.patterns.emplace_back(mod.Channels());
    mod.orders = {1, 0, 1};
    mod.restart = 1;
    const std::vector<uint8_t> bytes = WriteMod(mod);
    const Module back = modfile::ReadMod(bytes);
    EXPECT_EQ(back.tag, tag);
    EXPECT_EQ(back.title, "tiny");
    EXPECT_EQ(back.orders, mod.orders);
    EXPECT_EQ(back.patterns[0].At(5, 1), modfile::ParseCell("G#2 03 904"));
    EXPECT_EQ(back.samples[2].loop_start, 0x100u);
    EXPECT_EQ(WriteMod(back), bytes);
  }
  const std::vector<uint8_t> bytes = WriteMod(TwoSamples());
  EXPECT_THROW(modfile::ReadMod({bytes.begin(), bytes.end() - 1}), std::invalid_argument);
}

// --- The song walk --------------------------------------------------------------------------

Module OnePattern(std::initializer_list<std::pair<int, const char*>> cells, int positions = 1) {
  Module mod;
  modfile::Pattern& pattern = mod.patterns.emplace_back();
  for (const auto& [row, cell] : cells) pattern.Set(row, 1, cell);
  mod.orders.assign(static_cast<size_t>(positions), 0);
  return mod;
}

TEST(SongWalk, TimesRowsBySpeedAndTempo) {
  struct Case {
    const char* name;
    Module mod;
    double seconds;
  };
  const Case cases[] = {
      {"speed 6 at 50 ticks per second", OnePattern({}), 64 * 6 / 50.0},
      {"tempo 120: 48 ticks", OnePattern({{0, "--- .. F78"}}), 64 * 6 / 48.0},
      {"tempo 33: 13 ticks, not 13.2", OnePattern({{0, "--- .. F21"}}), 64 * 6 / 13.0},
      {"speed from its own row on", OnePattern({{10, "--- .. F03"}}), (10 * 6 + 54 * 3) / 50.0},
      {"F00 changes nothing", OnePattern({{0, "--- .. F00"}}), 64 * 6 / 50.0},
      {"break to row 32 of the next", OnePattern({{3, "--- .. D32"}}, 2), (4 + 32) * 0.12},
      {"break D0A is row 10", OnePattern({{0, "--- .. D0A"}}, 2), (1 + 54) * 0.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(modfile::WalkSong(c.mod).seconds, c.seconds, 1e-9);
  }
}

TEST(SongWalk, FollowsJumpsAndRestartsAndStopsAtTheFirstRepeat) {
  Module mod;
  mod.patterns.resize(3);
  mod.patterns[0].Set(0, 0, "--- .. B02").Set(0, 3, "--- .. D16");  // to order 2, row 16
  mod.patterns[2].Set(20, 2, "--- .. F1F");
  mod.orders = {0, 1, 2, 1};
  mod.restart = 1;
  const modfile::SongWalk walk = modfile::WalkSong(mod);
  ASSERT_FALSE(walk.rows.empty());
  EXPECT_EQ(walk.rows[1].order, 2);
  EXPECT_EQ(walk.rows[1].row, 16);
  EXPECT_EQ(walk.rows[5].speed, 31);
  // Orders 2 and 3 play, the song ends and restarts at order 1, which leads into order 2 again,
  // whose rows from 16 on have played: that is where it loops.
  EXPECT_EQ(walk.rows[1 + 48 + 64].order, 1);
  EXPECT_EQ(walk.rows.size(), 1u + 48u + 64u + 64u + 16u);
  EXPECT_EQ(walk.rows.back().order, 2);
  EXPECT_EQ(walk.rows.back().row, 15);
  EXPECT_EQ(walk.loop_order, 2);
  EXPECT_EQ(walk.loop_row, 16);
  EXPECT_NEAR(walk.seconds, 5 * 0.12 + (44 + 64 + 64 + 16) * 31 / 50.0, 1e-9);

  mod.patterns[0].Set(0, 3, "--- .. D5F");  // row 5 x 10 + 15 = 65 lies beyond the pattern
  EXPECT_THROW(modfile::WalkSong(mod), std::invalid_argument);
}

}  // namespace
