#include "machine/clock.h"

#include <sys/time.h>

#include <cerrno>
#include <vector>

#include "machine/cpu.h"
#include "machine/frame_capture.h"
#include "machine/machine.h"
#include "machine/screen_frames.h"
#include "machine/timer.h"
#include "machine/vga.h"

namespace machine {
namespace {

std::vector<void (*)()> poll_hooks;
uint64_t platform_calls = 0;
uint64_t last_spend = 0;

// A paced run looks at the host's clock every 2 ms of machine time: often enough to notice
// running ahead well within the lookahead, rarely enough to cost nothing.
constexpr uint64_t kPaceCheckTicks = kPitHz / 500;

int64_t NsOfTicks(int64_t ticks) {
  return int64_t(__int128(ticks) * 1000000000 / int64_t(kPitHz));
}

// Ahead of the host by more than the lookahead: sleeps until the host's clock reaches machine time,
// so that a machine that runs ahead wakes once a lookahead, not at every check. Behind: goes on at
// once (catching up), and when it is so far behind that catching up would race through what the
// person missed, begins pacing anew from here.
void Pace() {
  MachineState& st = State();
  Pacing& p = st.pacing;
  const int64_t host = MonotonicNs();
  if (!p.started) {
    if (st.now < p.start_at) {
      p.next_check = p.start_at;
      return;
    }
    p.started = 1;
    p.epoch_ns = host;
    p.epoch_ticks = st.now;
    p.next_check = st.now + kPaceCheckTicks;
    return;
  }
  const uint64_t previous_check = p.next_check - kPaceCheckTicks;
  const int64_t due = HostTimeOf(st.now);
  const int64_t lead = due - host;
  if (lead > kLookaheadNs) {
    ++p.sleeps;
    const timespec until = TimespecOf(due);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);  // a signal ends it early
  } else if (lead < 0) {
    if (-lead > p.worst_behind_ns) p.worst_behind_ns = -lead;
    if (-lead > kVgaFrameNs && st.now > previous_check) p.behind_ticks += st.now - previous_check;
    if (-lead > kMostBehindNs) {
      ++p.restarts;
      p.restarted_ns += -lead;
      p.epoch_ns += -lead;  // machine time now is due now
    }
  }
  p.next_check = st.now + kPaceCheckTicks;
}

}  // namespace

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

timespec TimespecOf(int64_t ns) {
  return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

uint64_t Now() {
  return State().now;
}

int64_t TimeOfDayUs() {
  return State().time_of_day_at_boot_us + int64_t(State().now * 1000000 / kPitHz);
}

int64_t HostTimeOfDayUs() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t TimeOfDayAtBoot() {
  return State().time_of_day_at_boot_us;
}

void SetTimeOfDayAtBoot(int64_t us) {
  State().time_of_day_at_boot_us = us;
}

uint64_t PlatformCalls() {
  return platform_calls;
}

uint64_t LastSpend() {
  return last_spend;
}

uint64_t FirstFrameAtOrAfter(uint64_t when);

namespace {

// The frames taken at their retrace start (the video's, the fronts'): none is due before the first
// retrace start after the time this process last looked, as one taken up later starts after the
// time it was started at. Most platform calls then need not look.
struct FramesLook {
  uint64_t machine = 0;  // MappedMachine() of the look
  uint64_t due_from = 0;
};
FramesLook frames_look;

void TakeFramesUntil(uint64_t when) {
  if (frames_look.machine == MappedMachine() && when < frames_look.due_from) return;
  CaptureFramesUntil(when);
  KeepScreenFramesUntil(when);
  frames_look = FramesLook{MappedMachine(), FirstFrameAtOrAfter(when + 1)};
}

void Advance(uint64_t when, bool run_hooks) {
  MachineState& st = State();
  while (st.next_timer_edge <= when) {
    TakeFramesUntil(st.next_timer_edge);  // the screen as the interrupt finds it
    if (st.now < st.next_timer_edge) st.now = st.next_timer_edge;
    RaiseTimerInterrupt();
    DeliverPendingInterrupts();
  }
  TakeFramesUntil(when);
  if (st.now < when) st.now = when;
  if (run_hooks)
    for (auto hook : poll_hooks) hook();
  if (st.pacing.on && st.now >= st.pacing.next_check) Pace();
}

}  // namespace

void RunUntil(uint64_t when) {
  Advance(when, true);
}

void RunUntilForAnother(uint64_t when) {
  Advance(when, false);
}

void Poll() {
  if (!Booted()) return;
  ++platform_calls;
  DeliverPendingInterrupts();
  for (auto hook : poll_hooks) hook();
}

void Spend(uint64_t ticks) {
  if (!Booted()) return;
  ++platform_calls;
  last_spend = ticks;
  RunUntil(State().now + ticks);
}

void RunTimerInterrupts(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) RunUntil(State().next_timer_edge);
}

void AddPollHook(void (*hook)()) {
  for (auto h : poll_hooks)
    if (h == hook) return;
  poll_hooks.push_back(hook);
}

void ClearPollHooks() {
  poll_hooks.clear();
}

void StartPacing(uint64_t from) {
  Pacing& p = State().pacing;
  p = Pacing{};
  p.on = 1;
  p.start_at = from;
  p.next_check = 0;  // the next time that moves looks
}

// The machine time of the first frame at or after `when`: its retrace's start, where it is taken.
uint64_t FirstFrameAtOrAfter(uint64_t when) {
  const FramePosition at = FrameAt(when);
  const uint64_t frame_start = RetraceStart(at.frame);
  return frame_start >= when ? frame_start : RetraceStart(at.frame + 1);
}

uint64_t ShowUntil(uint64_t when) {
  return State().shown_until = FirstFrameAtOrAfter(when);
}

uint64_t ShowFrom(uint64_t when) {
  MachineState& st = State();
  const uint64_t frame_start = FirstFrameAtOrAfter(when);
  st.shown_from = frame_start;
  if (st.pacing.on) StartPacing(frame_start);
  return frame_start;
}

bool Shown() {
  const MachineState& st = State();
  return st.now >= st.shown_from && (!st.shown_until || st.now < st.shown_until);
}

bool NeverShown() {
  return State().shown_from && State().now < State().shown_from;
}

bool Paced() {
  return State().pacing.on;
}

bool PacingStarted() {
  return State().pacing.on && State().pacing.started;
}

int64_t HostTimeOf(uint64_t ticks) {
  const Pacing& p = State().pacing;
  return p.epoch_ns + NsOfTicks(int64_t(ticks - p.epoch_ticks));
}

uint64_t MachineTimeAt(int64_t ns) {
  const Pacing& p = State().pacing;
  if (!p.started) return 0;
  const int64_t since = ns - p.epoch_ns;
  const int64_t ticks = int64_t(__int128(since) * int64_t(kPitHz) / 1000000000);
  return ticks < 0 && uint64_t(-ticks) > p.epoch_ticks ? 0 : p.epoch_ticks + uint64_t(ticks);
}

}  // namespace machine
