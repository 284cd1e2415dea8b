// Row processing: the song position an outside reader sees, order and pattern changes, and how
// a row's cells set the channel records.
#include "player_fixture.h"

namespace {

using namespace player_test;
using modfile::Module;
using modfile::Pattern;

using RowsTest = PlayerTest;

// A module of `patterns` empty patterns, played in the given order.
Module SongModule(int patterns, std::vector<uint8_t> orders, const std::string& tag = "M.K.") {
  Module mod = OnePatternModule(100, tag);
  mod.patterns.assign(size_t(patterns), Pattern(mod.Channels()));
  mod.orders = std::move(orders);
  return mod;
}

struct Position {
  uint16_t order_counter, current_order, row_counter, current_row;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "{" << p.order_counter << "," << p.current_order << "," << p.row_counter << ","
            << p.current_row << "}";
}
Position Now() {
  return {player::OrderCounter, player::CurrentOrder, player::RowCounter, player::CurrentRow};
}

// Runs row ticks at speed 1 (one row every 20 interrupts) and gives the position after each.
std::vector<Position> PositionsAfterRows(int rows) {
  std::vector<Position> positions;
  for (int i = 0; i < rows; ++i) {
    RunTicks(1);
    positions.push_back(Now());
  }
  return positions;
}

TEST_F(RowsTest, TheSongPositionAsAnOutsideReaderSeesIt) {
  Module mod = SongModule(2, {1, 0});
  Play(mod);
  RunTicks(1);
  EXPECT_EQ(Now(), (Position{1, 1, 1, 0}));
  RunTicks(6 * 63);
  EXPECT_EQ(Now(), (Position{1, 1, 64, 63}));
  RunTicks(6);
  EXPECT_EQ(Now(), (Position{2, 2, 1, 0}));
  EXPECT_EQ(player::RowPointer,
            platform::FarAdvance(player::PatternBlock, 16));  // pattern 0, row 1
}

struct SongEndCase {
  const char* name;
  uint8_t restart;
  uint16_t third, fourth;  // CurrentOrder of the 3rd and 4th row, past the song's 2 entries
};

TEST_F(RowsTest, TheSongRestartsAtItsRestartPositionOrAtTheStart) {
  const SongEndCase cases[] = {
      {"restart 1", 1, 2, 2},
      {"restart 0", 0, 1, 2},
      {"restart 120", 120, 1, 2},
      {"restart 127", 127, 1, 2},
      {"restart past the end", 5, 6, 6},
  };
  for (const SongEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Module mod = SongModule(1, {0, 0, 0, 0, 0, 0});
    mod.patterns[0].Set(0, 0, "--- 00 F01").Set(0, 1, "--- 00 D00");  // speed 1, one row each
    mod.song_length = 2;
    mod.restart = c.restart;
    Play(mod);
    std::vector<Position> seen = PositionsAfterRows(4);
    EXPECT_EQ(seen[0].current_order, 1);
    EXPECT_EQ(seen[1].current_order, 2);
    EXPECT_EQ(seen[2].current_order, c.third);
    EXPECT_EQ(seen[3].current_order, c.fourth);
    player::UnloadModule();
  }
}

TEST_F(RowsTest, APatternBreakStartsTheNextPatternAtItsRow) {
  Module mod = SongModule(2, {0, 1}, "6CHN");
  mod.patterns[0].Set(0, 2, "--- 00 D32");
  mod.patterns[1].Set(32, 5, "C-2 01 C21");
  Play(mod);
  RunTicks(1);
  EXPECT_EQ(player::RowCounter, 64);  // for the rest of the break's row
  EXPECT_EQ(player::BreakRow, 32);
  RunTicks(6);
  EXPECT_EQ(Now(), (Position{2, 2, 33, 32}));
  EXPECT_EQ(player::Channels[5].Volume, 0x21);
  EXPECT_EQ(player::BreakRow, 0);
}

TEST_F(RowsTest, ALoadForgetsABreakStillPending) {
  Module breaking = SongModule(2, {0, 1});
  breaking.patterns[0].Set(0, 0, "--- 00 D20");
  Play(breaking);
  RunTicks(1);
  ASSERT_EQ(player::BreakRow, 20);
  Play(SongModule(1, {0}));
  RunTicks(1);
  EXPECT_EQ(Now(), (Position{1, 1, 1, 0}));
}

// A tone portamento note does not reach the voice pass's volume bookkeeping, so the row itself
// tells outside readers the volume; a muted channel keeps telling 0.
TEST_F(RowsTest, ATonePortamentoNoteReportsTheChannelVolume) {
  for (const char* cell : {"D-2 01 310", "D-2 01 501"}) {
    SCOPED_TRACE(cell);
    Module mod = OnePatternModule(1000);
    mod.patterns[0].Set(0, 0, "C-2 01 C20");
    mod.patterns[0].Set(0, 1, "C-2 01 C20");
    mod.patterns[0].Set(1, 0, cell);
    mod.patterns[0].Set(1, 1, cell);
    Play(mod);
    player::ChannelMask = 0x01;  // channel 1 muted
    RunTicks(7);                 // row 1's tick, before its voice pass
    EXPECT_EQ(player::Channels[0].OutVolume, 48);
    EXPECT_EQ(player::Channels[1].OutVolume, 0);
    player::UnloadModule();
    player::ChannelMask = 0xFF;
  }
}

TEST_F(RowsTest, APositionJumpWithABreakStartsThatEntryAtTheBreakRow) {
  Module mod = SongModule(3, {0, 1, 2});
  mod.patterns[0].Set(0, 0, "--- 00 B02").Set(0, 3, "--- 00 D10");
  mod.patterns[2].Set(10, 1, "--- 01 000");
  Play(mod);
  RunTicks(1);
  EXPECT_EQ(player::OrderCounter & 0xFF, 2);
  EXPECT_EQ(player::RowCounter, 64);
  RunTicks(6);
  EXPECT_EQ(Now(), (Position{3, 3, 11, 10}));
  EXPECT_EQ(player::Channels[1].Sample, 1);
}

// A position jump and a pattern break on one row, whichever channel holds which: the next row is
// the break's row of the jump's order entry. Order entries 0..3 play patterns 3, 2, 1, 0; the row
// to start at carries its order entry in the volume of channel 0.
struct JumpAndBreakCase {
  const char* name;
  int jump_channel, break_channel;
  const char* jump;
  const char* brk;
  uint16_t order_entry, row;  // where play goes on, both from 0
};

TEST_F(RowsTest, APositionJumpAndABreakOnOneRowInEitherChannelOrder) {
  const JumpAndBreakCase cases[] = {
      {"jump before break", 0, 3, "--- 00 B02", "--- 00 D10", 2, 10},
      {"break before jump", 0, 3, "--- 00 D10", "--- 00 B02", 2, 10},
      {"adjacent, break first", 1, 2, "--- 00 D25", "--- 00 B03", 3, 25},
      {"adjacent, jump first", 1, 2, "--- 00 B03", "--- 00 D25", 3, 25},
      {"back to the start, break first", 0, 1, "--- 00 D07", "--- 00 B00", 0, 7},
      {"back to the start, jump first", 0, 1, "--- 00 B00", "--- 00 D07", 0, 7},
  };
  for (const JumpAndBreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    Module mod = SongModule(4, {3, 2, 1, 0});
    for (int entry = 0; entry < 4; ++entry) {
      char cell[16];
      snprintf(cell, sizeof cell, "--- 00 C%02X", 0x20 + entry);
      for (int row = 1; row < 64; ++row) mod.patterns[size_t(3 - entry)].Set(row, 0, cell);
    }
    mod.patterns[3].Set(0, c.jump_channel, c.jump).Set(0, c.break_channel, c.brk);
    Play(mod);
    RunTicks(1);
    int xx = c.order_entry;
    EXPECT_EQ(player::OrderCounter & 0xFF, xx);  // what an outside reader sees on the row
    EXPECT_EQ(player::RowCounter, 64);
    RunTicks(6);
    EXPECT_EQ(Now(), (Position{uint16_t(xx + 1), uint16_t(xx + 1), uint16_t(c.row + 1), c.row}));
    EXPECT_EQ(player::Channels[0].Volume, 0x20 + xx);
    EXPECT_EQ(player::BreakRow, 0);
    player::UnloadModule();
  }
}

TEST_F(RowsTest, APositionJumpPastTheSongEndRestarts) {
  Module mod = SongModule(2, {0, 1});
  mod.patterns[0].Set(0, 0, "--- 00 BFF");  // beyond even the 128 entries of the order table
  mod.restart = 1;
  Play(mod);
  RunTicks(1);
  EXPECT_EQ(player::OrderCounter, 0xFF);
  RunTicks(6);
  EXPECT_EQ(Now(), (Position{2, 2, 1, 0}));
}

struct BreakRowCase {
  const char* cell;
  uint16_t first_row;
};

TEST_F(RowsTest, BreakParametersReadAsDecimalDigits) {
  // Rows past the pattern (64, 65) start the next pattern at its first row.
  const BreakRowCase cases[] = {{"--- 00 D32", 32}, {"--- 00 D0A", 10}, {"--- 00 D70", 63},
                                {"--- 00 D63", 63}, {"--- 00 D5F", 0},  {"--- 00 D5E", 0},
                                {"--- 00 D5D", 63}, {"--- 00 D00", 0}};
  for (const BreakRowCase& c : cases) {
    SCOPED_TRACE(c.cell);
    Module mod = SongModule(2, {0, 1});
    mod.patterns[0].Set(0, 0, c.cell);
    Play(mod);
    RunTicks(7);
    EXPECT_EQ(player::CurrentOrder, 2);
    EXPECT_EQ(player::CurrentRow, c.first_row);
    player::UnloadModule();
  }
}

TEST_F(RowsTest, ASongLengthAbove128WrapsAfterTheLastOrderEntry) {
  Module mod = SongModule(1, std::vector<uint8_t>(128, 0));
  mod.patterns[0].Set(0, 0, "--- 00 F01").Set(0, 1, "--- 00 D00");
  std::vector<uint8_t> bytes = modfile::WriteMod(mod);
  bytes[950] = 200;
  LoadBytes(bytes);
  player::StartMusic();
  std::vector<Position> seen = PositionsAfterRows(130);
  EXPECT_EQ(seen[127].current_order, 128);
  EXPECT_EQ(seen[128].current_order, 1);
  EXPECT_EQ(seen[129].current_order, 2);
}

TEST_F(RowsTest, ASampleNumberSetsTheChannelFromTheSampleTable) {
  Module mod = OnePatternModule(1000);
  mod.samples[1] = {.name = "loop",
                    .data = std::vector<int8_t>(800, 1),
                    .volume = 64,
                    .finetune = 3,
                    .loop_start = 100,
                    .loop_length = 300};
  mod.samples[2] = {.name = "long loop",
                    .data = std::vector<int8_t>(800, 1),
                    .volume = 10,
                    .loop_start = 600,
                    .loop_length = 200};
  mod.patterns[0].Set(0, 0, "--- 02 000").Set(0, 1, "--- 03 000").Set(0, 2, "C-2 01 000");
  Play(mod);
  RunTicks(1);
  const player::ChannelState& looped = player::Channels[0];
  EXPECT_EQ(looped.Sample, 2);
  EXPECT_EQ(looped.PrevSample, 0);
  EXPECT_EQ(looped.Volume, 63);  // 64 plays as 63
  EXPECT_EQ(looped.VoiceAction, player::kVoiceSwitchSample);
  EXPECT_EQ(looped.SampleStart, 1001u);
  EXPECT_EQ(looped.FinetuneRow, 3 * 72);
  EXPECT_EQ(looped.VoiceMode, 8);
  EXPECT_EQ(looped.LoopStart, 100);
  EXPECT_EQ(looped.LoopLength, 300);
  EXPECT_EQ(looped.SampleEnd, 400);  // the loop's end
  EXPECT_EQ(looped.Period, 0);       // no note
  EXPECT_EQ(player::Channels[1].SampleEnd, 800);
  const player::ChannelState& once = player::Channels[2];
  EXPECT_EQ(once.VoiceMode, 0);
  EXPECT_EQ(once.SampleEnd, 1000);
  EXPECT_EQ(once.VoiceAction, player::kVoiceRestart);
  EXPECT_EQ(once.Period, 428);
  EXPECT_EQ(once.NotePeriod, 428);
  EXPECT_EQ(once.Frequency, 276);
}

TEST_F(RowsTest, ANoteIsPlayedAtItsSamplesFinetune) {
  Module mod = OnePatternModule(100);
  mod.samples[0].finetune = 9;
  mod.patterns[0].Set(0, 0, "C-2 01 000").Set(1, 0, "--- 02 000").Set(2, 0, "D-2 00 000");
  mod.samples[1] = {.name = "plain", .data = std::vector<int8_t>(100, 1)};
  Play(mod);
  RunTicks(1);
  EXPECT_EQ(player::Channels[0].Period, 450);  // finetune -7, note 12
  RunTicks(12);                                // the sample changes without a note
  EXPECT_EQ(player::Channels[0].Period, 381);  // then the next note is at finetune 0
}

TEST_F(RowsTest, BadCellsPlayAsSoundNotes) {
  Module mod = OnePatternModule(100);
  mod.patterns[0].Set(0, 0, "C-2 01 000").Set(0, 1, "C-2 01 000").Set(0, 2, "C-2 01 000");
  mod.patterns[0].Set(0, 3, "C-2 02 000");
  mod.samples[1] = {.name = "high", .data = std::vector<int8_t>(100, 1)};
  std::vector<uint8_t> bytes = modfile::WriteMod(mod);
  const size_t cell0 = 1084, cell1 = 1088, cell2 = 1092;
  bytes[20 + 30 + 24] = 0x19;  // finetune byte 25: low nibble 9, finetune -7, not the last row
  bytes[cell0] = 0x20 | (bytes[cell0] & 0x0F);  // sample 33: none of the table's
  bytes[cell1] = 0x03;                          // period 0x3E8 = 1000, above the note table
  bytes[cell1 + 1] = 0xE8;
  bytes[cell2] = 0x0F;  // period 0xFFF
  bytes[cell2 + 1] = 0xFF;
  bytes[20 + 24] = 0x1F;  // finetune byte 31: its low nibble counts
  LoadBytes(bytes);
  player::StartMusic();
  EXPECT_EQ(player::SampleFinetune[0], 0x1F);
  RunTicks(1);
  EXPECT_EQ(player::Channels[0].Sample, 0);
  EXPECT_EQ(player::Channels[0].Period, 428);  // the note plays on whatever the channel had
  EXPECT_EQ(player::Channels[1].FinetuneRow, 15 * 72);
  EXPECT_EQ(player::Channels[1].Period, 862);  // note 0 at finetune -1
  EXPECT_EQ(player::Channels[2].Period, 862);
  EXPECT_EQ(player::Channels[3].FinetuneRow, 9 * 72);
  EXPECT_EQ(player::Channels[3].Period, 450);  // note 12 at finetune -7
}

TEST_F(RowsTest, ASampleNumberWithoutANoteOnlySetsTheVolumeWhenTheSampleStays) {
  Module mod = OnePatternModule(100);
  mod.patterns[0].Set(0, 0, "C-2 01 C10").Set(1, 0, "--- 01 000");
  Play(mod);
  RunTicks(1);
  EXPECT_EQ(player::Channels[0].Volume, 0x10);
  RunTicks(6);
  EXPECT_EQ(player::Channels[0].Volume, 48);
  EXPECT_EQ(player::Channels[0].Sample, player::Channels[0].PrevSample);
  EXPECT_EQ(player::Channels[0].VoiceAction, player::kVoiceSwitchSample);
  EXPECT_EQ(player::Channels[0].Period, 428);
}

TEST_F(RowsTest, TheHighestChannelWinsASongVariable) {
  Module mod = OnePatternModule(100);
  mod.patterns[0].Set(0, 0, "--- 00 F03").Set(0, 3, "--- 00 F04").Set(0, 1, "--- 00 F02");
  Play(mod);
  RunTicks(1);
  EXPECT_EQ(player::Speed, 4);
  EXPECT_EQ(player::SpeedCountdown, 4);
  RunTicks(3);
  EXPECT_EQ(player::CurrentRow, 0);
  RunTicks(1);
  EXPECT_EQ(player::CurrentRow, 1);
}

}  // namespace
