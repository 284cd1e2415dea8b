// Time in a rendered module: the song lasts its rows times their speed times the tick length of
// their tempo, every note starts where its row says, and a one-shot sample stops at its end.
#include <gtest/gtest.h>

#include <vector>

#include "player/tables/card_tables.h"
#include "player/timer.h"
#include "tests/unit/sound/sound_support.h"
#include "tools/modfile/song_walk.h"

namespace {

using namespace sound_test;

// A tick at a tempo byte, in the player's arithmetic: 2^32 / increment interrupts of 1193 PIT
// ticks (a little under 1 ms each).
double TickSeconds(int tempo) {
  const uint32_t increment = player::TempoIncrementFor(uint16_t(modfile::TicksPerSecond(tempo)));
  return 4294967296.0 / increment * kInterruptSeconds;
}

// When each row of the walk starts, from the first row tick.
std::vector<double> RowStarts(const modfile::SongWalk& walk, double* end) {
  std::vector<double> starts;
  double t = 0;
  for (const modfile::RowVisit& row : walk.rows) {
    starts.push_back(t);
    t += row.speed * TickSeconds(row.tempo);
  }
  *end = t;
  return starts;
}

// A short click of a note: 256 bytes at 100, the first and the last 0. A stopped voice holds the
// byte at its position, so the voice is silent once it stops; the voices the music does not use
// hold the first byte of card memory at the lowest volume (-67 dB, not silence), so they are
// silent too.
modfile::Sample Click() {
  std::vector<int8_t> data(256, 100);
  data.front() = data.back() = 0;
  return modfile::Sample{.name = "click", .data = data, .volume = 64};
}

// Speed and tempo changes (on channel 3), a pattern break into the middle of a pattern, and
// notes on channel 0 around each change.
modfile::Module ChangingTimeModule() {
  modfile::Module mod;
  mod.samples[0] = Click();
  mod.patterns.push_back(PatternOf({{0, 3, "--- 00 F03"},
                                    {0, 0, "C-3 01 000"},
                                    {20, 3, "--- 00 F8C"},  // tempo 140: 56 ticks a second
                                    {21, 0, "C-3 01 000"},
                                    {40, 3, "--- 00 F0A"},
                                    {40, 0, "C-3 01 000"},
                                    {41, 0, "C-3 01 000"}}));
  mod.patterns.push_back(PatternOf({{0, 3, "--- 00 FA0"},  // tempo 160: 64
                                    {0, 0, "C-3 01 000"},
                                    {10, 3, "--- 00 F02"},
                                    {12, 0, "C-3 01 000"},
                                    {30, 3, "--- 00 D10"},
                                    {30, 0, "C-3 01 000"}}));
  mod.patterns.push_back(PatternOf({{10, 0, "C-3 01 000"},
                                    {40, 3, "--- 00 F7D"},  // tempo 125: 50
                                    {40, 0, "C-3 01 000"},
                                    {50, 3, "--- 00 F01"},
                                    {50, 0, "C-3 01 000"},
                                    {51, 0, "C-3 01 000"},
                                    {63, 0, "C-3 01 000"}}));
  mod.orders = {0, 1, 2};
  return mod;
}

TEST(RenderedTime, OnePassLastsTheRowsTimesSpeedTimesTickLength) {
  const modfile::Module mod = ChangingTimeModule();
  const modfile::SongWalk walk = modfile::WalkSong(mod);
  double expected = 0;
  RowStarts(walk, &expected);

  const Rendered r = Render(mod);
  EXPECT_EQ(r.report.end, modrender::RenderEnd::kCameRound);
  EXPECT_EQ(r.report.came_round_to, 0);
  EXPECT_EQ(r.report.positions, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(r.report.rows, walk.rows.size());
  EXPECT_EQ(r.frames(), r.report.card_frames);
  const double seconds = r.frames() / kCardRate;
  EXPECT_NEAR(seconds, expected, TickSeconds(125)) << "within one tick of the last tempo";
  // In fact within a few interrupts: the accumulator's remainder is all that is left over.
  EXPECT_NEAR(seconds, expected, 3 * kInterruptSeconds);
}

TEST(RenderedTime, NotesStartAtTheVoicePassAfterTheirRowTick) {
  const modfile::Module mod = ChangingTimeModule();
  const modfile::SongWalk walk = modfile::WalkSong(mod);
  double end = 0;
  const std::vector<double> starts = RowStarts(walk, &end);
  std::vector<double> expected;  // the rows of walk with a note on channel 0
  for (size_t i = 0; i < walk.rows.size(); ++i) {
    const modfile::RowVisit& row = walk.rows[i];
    if (mod.patterns[mod.orders[size_t(row.order)]].At(row.row, 0).period != 0)
      expected.push_back(starts[i] + player::kVoicePassSubTick * kInterruptSeconds);
  }
  ASSERT_EQ(expected.size(), 12u);

  // A note begins where its silent voice is moved to the start of the click.
  const Rendered r = Render(mod);
  const std::vector<double> left = r.Side(kLeft);
  std::vector<double> onsets;
  for (size_t i = 1; i < left.size(); ++i)
    if (left[i - 1] == 0 && left[i] != 0) onsets.push_back(i / kCardRate);
  ASSERT_EQ(onsets.size(), expected.size());
  for (size_t i = 0; i < onsets.size(); ++i)
    EXPECT_NEAR(onsets[i], expected[i], 2 * kInterruptSeconds) << "note " << i + 1;
}

TEST(RenderedTime, GivenSecondsAreRenderedWhateverTheSongDoes) {
  const modfile::Module mod = ChangingTimeModule();
  for (double seconds : {0.5, 7.25, 40.0}) {  // within the first pass, and past its end
    const Rendered r = Render(mod, seconds);
    EXPECT_EQ(r.report.end, modrender::RenderEnd::kTimeGiven);
    EXPECT_NEAR(double(r.frames()), seconds * kCardRate, 1.0) << seconds << " s";
  }
}

TEST(RenderedTime, OneShotSampleStopsAtItsEnd) {
  // Sample 1 plays once: 3000 bytes of a square wave. Sample 2 follows it in card
  // memory and is loud, so a voice that ran past the end would be heard.
  modfile::Module mod;
  std::vector<int8_t> square(3000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 8) % 2 ? 90 : -90;
  square.front() = square.back() = 0;  // silent voices hold these (see Click)
  mod.samples[0] = modfile::Sample{.name = "once", .data = square, .volume = 64};
  mod.samples[1] = Looped(Constant(64, 120));
  mod.patterns.push_back(PatternOf({{0, 0, "C-3 01 000"}}));
  mod.orders = {0};
  const Rendered r = Render(mod, 1.0);
  const std::vector<double> left = r.Side(kLeft);

  const uint16_t fc = player::tables::FrequencyTable[modfile::Period("C-3")];
  // The position starts at byte 0 (silent) and advances FC >> 1 units of 1/512 sample a frame;
  // the sound ends where it passes the last byte (0, and so is the copy behind it that the
  // voice stops on): frames 1 .. ceil((length - 1) * 512 / (FC >> 1)) - 1 sound.
  const size_t steps = ((square.size() - 1) * 512 + (fc >> 1) - 1) / (fc >> 1);
  const size_t expected = steps - 1;
  const size_t onset = FirstChange(left);
  size_t last_change = onset;
  for (size_t i = onset; i < left.size(); ++i)
    if (left[i] != left[i - 1]) last_change = i;
  EXPECT_NEAR(double(last_change - onset), double(expected), 1.0);
  EXPECT_EQ(Peak(left, last_change, left.size()), 0.0) << "silent after the end";
  EXPECT_EQ(Peak(r.Side(kRight), last_change + 1, left.size()), 0.0);
}

}  // namespace
