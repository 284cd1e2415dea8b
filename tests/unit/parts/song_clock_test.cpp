#include "parts/common/song_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using parts::SongPoint;

namespace {

struct ReachedCase {
  SongPoint position, mark;
  bool reached;
};

TEST(Reached, ComparesOrderFirstThenRow) {
  const ReachedCase cases[] = {
      {{1, 47}, {1, 48}, false}, {{1, 48}, {1, 48}, true},  {{1, 64}, {1, 48}, true},
      {{2, 1}, {1, 48}, true},   {{0, 64}, {1, 1}, false},  {{10, 64}, {11, 1}, false},
      {{11, 1}, {11, 1}, true},  {{12, 0}, {11, 32}, true}, {{-1, 5}, {1, 1}, false},
  };
  for (const ReachedCase& c : cases)
    EXPECT_EQ(parts::Reached(c.position, c.mark), c.reached)
        << c.position.order << "," << c.position.row << " vs " << c.mark.order << "," << c.mark.row;
}

TEST(PartSpans, EachPartStartsWhereThePreviousEnds) {
  EXPECT_EQ(parts::kPartSpans[0].start, (SongPoint{1, 1}));
  for (int i = 1; i < parts::kPartCount; ++i)
    EXPECT_EQ(parts::kPartSpans[i].start, parts::kPartSpans[i - 1].boundary) << "part " << i + 1;
  EXPECT_EQ(parts::kPartSpans[5].boundary, (SongPoint{23, 1}));
}

TEST(OwnClock, WalksRowsAtTheSoundtracksStartingPace) {
  EXPECT_EQ(parts::OwnRowsAfter(0), 0u);
  // 0.12 s a row: 18.2 ticks (one second) is 8 rows and a bit, a minute 500 rows.
  EXPECT_EQ(parts::OwnRowsAfter(18), 8u);
  EXPECT_EQ(parts::OwnRowsAfter(1092), 499u);
  EXPECT_EQ(parts::OwnRowsAfter(1093), 500u);
  EXPECT_EQ(parts::AdvanceRows({1, 1}, 63), (SongPoint{1, 64}));
  EXPECT_EQ(parts::AdvanceRows({1, 1}, 64), (SongPoint{2, 1}));
  EXPECT_EQ(parts::AdvanceRows({11, 32}, 225), (SongPoint{15, 1}));
}

TEST(TicksBetween, WrapsWithTheCounterAndTakesMidnightAsOneTick) {
  EXPECT_EQ(parts::TicksBetween(100, 100), 0);
  EXPECT_EQ(parts::TicksBetween(100, 103), 3);
  EXPECT_EQ(parts::TicksBetween(0xFFFE, 0x0001), 3);
  EXPECT_EQ(parts::TicksBetween(0x00AF, 0x0000), 1);  // 1800B0h ticks: the count starts again
}

// A run of the sync rule over a list of record readings.
struct Reading {
  SongPoint song;
  int16_t cue;
  uint16_t ticks;
};

struct Outcome {
  int ended_at = -1;  // index of the reading at which the part ended
  std::vector<int16_t> cues;
  bool own_clock = false;
};

Outcome RunSync(int part, bool usable, SongPoint song, int16_t cue,
                const std::vector<Reading>& readings) {
  parts::SyncState state;
  parts::StartSync(state, parts::kPartSpans[part - 1], usable, song, cue);
  Outcome outcome;
  for (size_t i = 0; i < readings.size(); ++i) {
    parts::SyncStep step =
        parts::AdvanceSync(state, {readings[i].song, readings[i].cue, readings[i].ticks});
    if (step.cue) outcome.cues.push_back(step.cue);
    if (step.ended) {
      outcome.ended_at = int(i);
      break;
    }
  }
  outcome.own_clock = state.source == parts::ClockSource::kOwn;
  return outcome;
}

struct SongCase {
  const char* name;
  int part;
  SongPoint start;
  int16_t start_cue;
  std::vector<Reading> readings;
  int ended_at;
  std::vector<int16_t> cues;  // delivered to the effect; the boundary's own cue is not
};

TEST(SyncWithSong, EndsWhenThePositionReachesTheBoundaryWhateverTheCue) {
  const SongCase cases[] = {
      {"part 1 ends at position 1 row 48",
       1,
       {0, 64},
       0,
       {{{1, 1}, 10, 1}, {{1, 2}, 20, 1}, {{1, 47}, 10, 1}, {{1, 48}, 30, 1}},
       3,
       {10, 20, 10}},
      {"part 2 starts with cue 30 of part 1 in the record",
       2,
       {1, 48},
       30,
       {{{1, 48}, 30, 1}, {{1, 60}, 30, 1}, {{2, 1}, 10, 1}, {{2, 31}, 10, 1}, {{2, 32}, 30, 1}},
       4,
       {10}},
      {"a pattern break's row 64 is still before the boundary",
       2,
       {1, 48},
       30,
       {{{1, 63}, 30, 1}, {{1, 64}, 30, 1}, {{2, 1}, 10, 1}},
       -1,
       {10}},
      {"the boundary is reached before its cue arrives",
       4,
       {11, 1},
       30,
       {{{11, 31}, 30, 1}, {{11, 32}, 30, 1}},
       1,
       {}},
      {"a cue the next part would get does not end this one early",
       4,
       {11, 1},
       30,
       {{{11, 30}, 1, 1}, {{11, 31}, 1, 1}, {{11, 32}, 1, 1}},
       2,
       {1}},
      {"a position jump beyond the boundary ends the part",
       3,
       {2, 32},
       30,
       {{{3, 1}, 11, 1}, {{3, 44}, 13, 1}, {{11, 1}, 20, 1}},
       2,
       {11, 13}},
      {"a part that starts late ends at once", 5, {15, 2}, 1, {{{15, 2}, 1, 1}}, 0, {}},
      // Entries 24 to 26 (positions 6, 8 and 10, row 1) all hold cue 20: the record's cue stays
      // 20, and the part tells the second and the third by the position.
      {"entries repeating the cue before them arrive by the position",
       3,
       {2, 32},
       30,
       {{{6, 1}, 20, 1}, {{6, 2}, 20, 1}, {{8, 1}, 20, 1}, {{9, 64}, 20, 1}, {{10, 1}, 20, 1},
        {{10, 2}, 20, 1}},
       -1,
       {20, 20, 20}},
      {"the same cue read again without a new entry is no cue",
       3,
       {2, 32},
       30,
       {{{6, 1}, 20, 1}, {{7, 1}, 20, 1}, {{7, 64}, 20, 1}},
       -1,
       {20}},
      {"repeating entries passed in one jump arrive once with the change",
       3,
       {3, 44},
       13,
       {{{10, 1}, 20, 1}, {{10, 2}, 20, 1}},
       -1,
       {20}},
  };
  for (const SongCase& c : cases) {
    Outcome outcome = RunSync(c.part, true, c.start, c.start_cue, c.readings);
    EXPECT_EQ(outcome.ended_at, c.ended_at) << c.name;
    EXPECT_EQ(outcome.cues, c.cues) << c.name;
    EXPECT_FALSE(outcome.own_clock) << c.name;
  }
}

std::vector<Reading> Standing(SongPoint song, int16_t cue, int count, uint16_t ticks = 1) {
  return std::vector<Reading>(size_t(count), Reading{song, cue, ticks});
}

// Ticks the own clock needs for a part: the first tick count at which its rows reach the span.
uint32_t OwnLength(int part) {
  const parts::PartSpan& span = parts::kPartSpans[part - 1];
  uint32_t t = 0;
  while (!parts::Reached(parts::AdvanceRows(span.start, parts::OwnRowsAfter(t)), span.boundary))
    ++t;
  return t;
}

TEST(OwnClock, LengthsFollowTheSongAtItsStartingPace) {
  // In BIOS ticks: 47, 48, 545, 31, 225 and 512 rows of 0.12 s.
  const uint32_t expected[] = {103, 105, 1191, 68, 492, 1119};
  for (int part = 1; part <= 6; ++part)
    EXPECT_EQ(OwnLength(part), expected[part - 1]) << "part " << part;
}

TEST(SyncFallback, AStillSongHandsOverToTheOwnClockAfterTwoSeconds) {
  struct StallCase {
    const char* name;
    SongPoint song;
  };
  const StallCase cases[] = {{"music never started", {0, 64}}, {"music stopped mid-song", {1, 20}}};
  for (const StallCase& c : cases) {
    Outcome before = RunSync(1, true, c.song, 0, Standing(c.song, 0, parts::kStallTicks - 1));
    EXPECT_FALSE(before.own_clock) << c.name;
    Outcome after = RunSync(1, true, c.song, 0, Standing(c.song, 0, parts::kStallTicks));
    EXPECT_TRUE(after.own_clock) << c.name;
  }
}

TEST(SyncFallback, TheOwnClockEndsThePartAfterItsOwnLengthCountedFromItsStart) {
  for (int part : {1, 4, 6}) {
    uint32_t length = OwnLength(part);
    // Without music: the record stands at order 0, row 64.
    Outcome silent = RunSync(part, true, {0, 64}, 0, Standing({0, 64}, 0, int(length) + 10));
    EXPECT_TRUE(silent.own_clock);
    EXPECT_EQ(silent.ended_at, int(length) - 1) << "part " << part;
    // Without a usable record, whatever the readings say.
    Outcome alone = RunSync(part, false, {0, 0}, 0, Standing({99, 99}, 30, int(length) + 10));
    EXPECT_EQ(alone.ended_at, int(length) - 1) << "part " << part;
  }
}

TEST(SyncFallback, ASlowButMovingSongKeepsTheSongClock) {
  std::vector<Reading> readings;
  for (int16_t row = 1; row <= 47; ++row)
    for (int t = 0; t < 30; ++t) readings.push_back({{1, row}, 10, 1});  // a row every 1.6 s
  readings.push_back({{1, 48}, 30, 1});
  Outcome outcome = RunSync(1, true, {0, 64}, 0, readings);
  EXPECT_FALSE(outcome.own_clock);
  EXPECT_EQ(outcome.ended_at, int(readings.size()) - 1);
}

TEST(SyncFallback, TheOwnClockGivesSchemeAndFlashCues) {
  // Part 4 on its own: rows 1..31 of position 11, a row every 0.12 s.
  Outcome outcome = RunSync(4, false, {0, 0}, 0, Standing({0, 0}, 0, 200));
  // Row 1 is where it starts (no cue); rows 9, 17, 25 flash 10, 20, 10.
  EXPECT_EQ(outcome.cues, (std::vector<int16_t>{10, 20, 10}));
  // Part 5 crosses into position 12, whose first row gives the scheme cue 11 + 12 % 3.
  Outcome later = RunSync(5, false, {0, 0}, 0, Standing({0, 0}, 0, 80));
  ASSERT_GE(later.cues.size(), 1u);
  EXPECT_EQ(later.cues[0], 20);  // row 33 of position 11
  EXPECT_NE(std::find(later.cues.begin(), later.cues.end(), 11), later.cues.end());
}

TEST(SyncFallback, AStallOfTheProgramDoesNotBurstOldCues) {
  std::vector<Reading> readings = {{{0, 0}, 0, 1}, {{0, 0}, 0, 2000}};
  Outcome outcome = RunSync(6, false, {0, 0}, 0, readings);
  EXPECT_EQ(outcome.ended_at, 1);  // 2000 ticks is past part 6's own length
  EXPECT_LE(outcome.cues.size(), 1u);
}

}  // namespace

namespace {

TEST(FrameTimer, CountsBiosTicksWhileTheyCome) {
  parts::FrameTimer timer;
  parts::StartFrameTimer(timer, 500);
  // Four frames to a tick, as at 70 frames a second.
  const uint16_t ticks[] = {500, 500, 500, 501, 501, 501, 501, 503};
  const uint16_t passed[] = {0, 0, 0, 1, 0, 0, 0, 2};
  for (size_t i = 0; i < std::size(ticks); ++i)
    EXPECT_EQ(parts::TicksOfFrame(timer, ticks[i]), passed[i]) << i;
}

TEST(FrameTimer, FallsBackToRetracesWhenTheBiosClockStandsStill) {
  parts::FrameTimer timer;
  parts::StartFrameTimer(timer, 7);
  uint32_t total = 0;
  for (int frame = 0; frame < 8; ++frame) total += parts::TicksOfFrame(timer, 7);
  EXPECT_EQ(total, 0u) << "a slow frame rate is no reason to doubt the clock yet";
  // From then on a frame counts as one retrace, 1/70 s: 700 frames make ten seconds, 182 ticks.
  for (int frame = 0; frame < 700; ++frame) total += parts::TicksOfFrame(timer, 7);
  EXPECT_EQ(total, 182u);
  // A tick that comes again takes over at once.
  EXPECT_EQ(parts::TicksOfFrame(timer, 9), 2);
  EXPECT_EQ(parts::TicksOfFrame(timer, 9), 0);
}

}  // namespace
