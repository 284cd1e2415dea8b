#pragma once
// When a part ends and where it stands in the song: the song position from the shared record while
// the music moves, the part's own clock when it does not (no music, no record).
#include <cstdint>

#include "launcher/cues.h"

namespace parts {

// A song position as the record carries it: order-list position and row, both counted from 1.
struct SongPoint {
  int16_t order;
  int16_t row;
};

constexpr bool operator==(SongPoint a, SongPoint b) {
  return a.order == b.order && a.row == b.row;
}

// The position has reached or passed `mark` (signed 16-bit comparisons, as the relay makes them).
constexpr bool Reached(SongPoint position, SongPoint mark) {
  return position.order > mark.order || (position.order == mark.order && position.row >= mark.row);
}

// Where a part's stretch of the song begins and where the next part takes over.
struct PartSpan {
  SongPoint start;
  SongPoint boundary;
};

// The song's cues mark where each part ends; the first part starts with the song.
constexpr PartSpan PartSpanFromCues(int part) {
  SongPoint start{1, 1};
  int ends_seen = 0;
  for (const launcher::CueEntry& entry : launcher::kSongCues) {
    if (!launcher::EndsPart(entry.Cue)) continue;
    SongPoint end{entry.Order, entry.Row};
    if (++ends_seen == part) return PartSpan{start, end};
    start = end;
  }
  return PartSpan{start, start};
}

constexpr int PartEndsInCues() {
  int count = 0;
  for (const launcher::CueEntry& entry : launcher::kSongCues)
    count += launcher::EndsPart(entry.Cue);
  return count;
}

constexpr int kPartCount = 6;
static_assert(PartEndsInCues() == kPartCount, "the cue table ends each part once");
constexpr PartSpan kPartSpans[kPartCount] = {PartSpanFromCues(1), PartSpanFromCues(2),
                                             PartSpanFromCues(3), PartSpanFromCues(4),
                                             PartSpanFromCues(5), PartSpanFromCues(6)};

// Where the song's cue table repeats the value of the entry before: the record's cue does not
// change there, so the parts tell those entries by the position.
constexpr int RepeatedCueCount() {
  int count = 0;
  for (int i = 1; i < launcher::kCueCount; ++i)
    count += launcher::kSongCues[i].Cue == launcher::kSongCues[i - 1].Cue;
  return count;
}
constexpr int kRepeatedCueCount = RepeatedCueCount();

struct RepeatedCues {
  SongPoint at[kRepeatedCueCount > 0 ? kRepeatedCueCount : 1];
};
constexpr RepeatedCues FindRepeatedCues() {
  RepeatedCues found{};
  int n = 0;
  for (int i = 1; i < launcher::kCueCount; ++i)
    if (launcher::kSongCues[i].Cue == launcher::kSongCues[i - 1].Cue)
      found.at[n++] = SongPoint{launcher::kSongCues[i].Order, launcher::kSongCues[i].Row};
  return found;
}
constexpr RepeatedCues kRepeatedCues = FindRepeatedCues();

constexpr int16_t kRowsPerPosition = 64;

// Time is counted in BIOS clock ticks (about 18.2 a second).
// A song position that stands still this long means the music is not playing.
constexpr uint16_t kStallTicks = 36;
// The own clock walks the song at its starting pace, speed 6 at 125 beats a minute (0.12 s a row):
// a tick of 65536/1193182 s is 16384/35795 of a row.
constexpr uint32_t kOwnRowsPerTickNumerator = 16384;
constexpr uint32_t kOwnRowsPerTickDenominator = 35795;

// Rows of the own clock after `ticks` ticks (exact to the row for well over an hour).
constexpr uint32_t OwnRowsAfter(uint32_t ticks) {
  if (ticks > 250000) ticks = 250000;  // keeps the product in 32 bits; far past any part's end
  return ticks * kOwnRowsPerTickNumerator / kOwnRowsPerTickDenominator;
}

// The position `rows` rows after `from`, with 64 rows to every position.
constexpr SongPoint AdvanceRows(SongPoint from, uint32_t rows) {
  int32_t index = (from.order - 1) * int32_t{kRowsPerPosition} + (from.row - 1) + int32_t(rows);
  return SongPoint{int16_t(index / kRowsPerPosition + 1), int16_t(index % kRowsPerPosition + 1)};
}

// Ticks from one reading of the BIOS tick count's low word to the next. The count wraps, and at
// midnight it starts again from 0: a jump that large counts as one tick.
constexpr uint16_t TicksBetween(uint16_t earlier, uint16_t later) {
  uint16_t passed = uint16_t(later - earlier);
  return passed > 1000 ? 1 : passed;
}

// The part's time, read once a frame: the BIOS tick count, and when that count stands still (a
// timer interrupt that no longer reaches the BIOS clock) the retraces the frames waited for, so
// that a part never waits for ever. A frame waits for at least one retrace, so the retraces never
// count more time than has passed.
struct FrameTimer {
  uint16_t last_tick;
  uint16_t frames_since_tick;
  uint32_t retrace_time;  // retraces counted but not yet a whole tick, in PIT periods
};

constexpr uint16_t kFramesWithoutTick = 8;  // some 115 ms at 70 frames a second: two ticks missed
constexpr uint32_t kPitPerRetrace = 17045;  // 1193182 / 70
constexpr uint32_t kPitPerTick = 65536;

void StartFrameTimer(FrameTimer& timer, uint16_t bios_tick);
uint16_t TicksOfFrame(FrameTimer& timer, uint16_t bios_tick);

// The cue the own clock gives at the start of a row, none for most: a colour scheme at each new
// position and a flash and an accent in turn every eight rows, so a part looks alive without
// music.
constexpr int16_t OwnCueAt(SongPoint p) {
  if (p.row == 1) return int16_t(launcher::kCueSchemeA + p.order % 3);
  if ((p.row - 1) % 8 == 0)
    return ((p.row - 1) / 8) % 2 ? launcher::kCueFlash : launcher::kCueAccent;
  return launcher::kCueNone;
}

enum class ClockSource : uint8_t { kSong, kOwn };

struct SyncState {
  ClockSource source;
  bool record_usable;
  PartSpan span;
  SongPoint song;          // the last position read from the record
  int16_t song_cue;        // the last cue read from the record
  int16_t next_repeat;     // the first of kRepeatedCues the position has not reached
  uint16_t still_ticks;    // how long `song` has stood still
  uint32_t elapsed_ticks;  // since the part started
  SongPoint shown;         // where the part stands: the song's position or the own clock's
  uint32_t own_rows;       // own-clock rows already walked, so that each row's cue comes once
};

// One look at the record and the clock. Without a usable record, song and cue are ignored.
struct SyncReading {
  SongPoint song;
  int16_t cue;
  uint16_t ticks_passed;
};

struct SyncStep {
  bool ended;
  SongPoint position;  // where the part stands now
  bool new_row;        // the position moved since the last step
  int16_t cue;         // a cue that arrived with this step, 0 for none
};

// `song` and `cue` are the record's contents when the part starts: the cue there is the previous
// part's last one and is not delivered again. A cue arrives as a change of the record's cue; an
// entry of the song's cue table that repeats the value before it leaves the record as it was, so
// the part tells it by the song position reaching the entry's.
void StartSync(SyncState& state, PartSpan span, bool record_usable, SongPoint song, int16_t cue);
SyncStep AdvanceSync(SyncState& state, const SyncReading& reading);

}  // namespace parts
