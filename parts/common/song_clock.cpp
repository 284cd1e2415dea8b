#include "parts/common/song_clock.h"

namespace parts {

void StartFrameTimer(FrameTimer& timer, uint16_t bios_tick) {
  timer = FrameTimer{bios_tick, 0, 0};
}

uint16_t TicksOfFrame(FrameTimer& timer, uint16_t bios_tick) {
  if (bios_tick != timer.last_tick) {
    uint16_t passed = TicksBetween(timer.last_tick, bios_tick);
    timer = FrameTimer{bios_tick, 0, 0};
    return passed;
  }
  if (timer.frames_since_tick < kFramesWithoutTick) {
    ++timer.frames_since_tick;
    return 0;
  }
  timer.retrace_time += kPitPerRetrace;
  uint16_t passed = uint16_t(timer.retrace_time / kPitPerTick);
  timer.retrace_time %= kPitPerTick;
  return passed;
}

namespace {

// Moves past the repeating entries `song` has reached; true when there was one.
[[gnu::noinline]] bool PassRepeatedCues(SyncState& state, SongPoint song) {
  bool passed = false;
  while (state.next_repeat < kRepeatedCueCount &&
         Reached(song, kRepeatedCues.at[state.next_repeat])) {
    ++state.next_repeat;
    passed = true;
  }
  return passed;
}

}  // namespace

void StartSync(SyncState& state, PartSpan span, bool record_usable, SongPoint song, int16_t cue) {
  state.source = record_usable ? ClockSource::kSong : ClockSource::kOwn;
  state.record_usable = record_usable;
  state.span = span;
  state.song = song;
  state.song_cue = cue;
  state.still_ticks = 0;
  state.elapsed_ticks = 0;
  state.shown = record_usable ? song : span.start;
  state.own_rows = 0;
  state.next_repeat = 0;
  PassRepeatedCues(state, song);
}

SyncStep AdvanceSync(SyncState& state, const SyncReading& reading) {
  SyncStep step{};
  SongPoint before = state.shown;
  state.elapsed_ticks += reading.ticks_passed;

  if (state.record_usable) {
    if (reading.song == state.song) {
      uint32_t still = uint32_t(state.still_ticks) + reading.ticks_passed;
      state.still_ticks = still > 0xFFFF ? 0xFFFF : uint16_t(still);
    } else {
      state.song = reading.song;
      state.still_ticks = 0;
    }
    // A new cue is a change of the value, or an entry repeating the value before it that the
    // position has reached; the one found at the start belongs to the part before.
    const bool repeated = PassRepeatedCues(state, reading.song);
    if (reading.cue != state.song_cue || (repeated && reading.cue != launcher::kCueNone)) {
      state.song_cue = reading.cue;
      if (state.source == ClockSource::kSong) step.cue = reading.cue;
    }
    // The part's stretch ends where the song says, whichever clock it draws by.
    if (Reached(state.song, state.span.boundary)) step.ended = true;
    if (state.source == ClockSource::kSong && state.still_ticks >= kStallTicks) {
      state.source = ClockSource::kOwn;
      state.own_rows = OwnRowsAfter(state.elapsed_ticks);
    }
  }

  if (state.source == ClockSource::kSong) {
    state.shown = state.song;
  } else {
    uint32_t rows = OwnRowsAfter(state.elapsed_ticks);
    // A long stall of the program itself may skip rows: their cues are not worth a burst.
    if (rows - state.own_rows > kRowsPerPosition) state.own_rows = rows - kRowsPerPosition;
    for (uint32_t r = state.own_rows + 1; r <= rows; ++r) {
      int16_t cue = OwnCueAt(AdvanceRows(state.span.start, r));
      if (cue != launcher::kCueNone) step.cue = cue;
    }
    if (rows > state.own_rows) state.own_rows = rows;
    state.shown = AdvanceRows(state.span.start, rows);
    if (Reached(state.shown, state.span.boundary)) step.ended = true;
  }

  if (step.ended) step.cue = launcher::kCueNone;  // the boundary's cue belongs to the next part
  step.position = state.shown;
  step.new_row = !(state.shown == before);
  return step;
}

}  // namespace parts
