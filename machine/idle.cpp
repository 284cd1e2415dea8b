#include "machine/idle.h"

#include <algorithm>
#include <vector>

#include "machine/cpu.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

namespace machine {
namespace {

std::vector<NextEventFn> sources;

uint64_t NextSourceEvent(uint64_t now) {
  uint64_t next = UINT64_MAX;
  for (NextEventFn source : sources) next = std::min(next, source(now));
  return next;
}

// On the live clock a child program may leave a wait that spans timer edges to its parent, which
// runs the timer's handler: the parent then sleeps from edge to edge and runs the handler at each
// by itself, so an interrupt wakes the host once instead of three times (this process at the edge,
// the parent for the handler, this one again). The program sees the same answers: between two
// polls it makes no platform call, so nothing a handler changes in the machine can reach it, and a
// handler that runs in this process itself ends the wait (ServePendingCall).
bool MayIdleInParent() {
  const MachineState& st = State();
  return Self().parent >= 0 && InterruptsEnabled() && st.interrupt_depth == 0 && st.call_depth == 0;
}

}  // namespace

void AddEventSource(NextEventFn source) {
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
}

void ResetEventSources() {
  sources.clear();
}

uint64_t NextEvent(uint64_t now) {
  return std::min(State().next_timer_edge, NextSourceEvent(now));
}

void IdleUntil(uint64_t when) {
  MachineState& st = State();
  const uint64_t until = std::min(when, NextSourceEvent(st.now));
  const uint64_t target = std::min(until, st.next_timer_edge);
  if (target <= st.now) return;
  if (st.clock_mode == ClockMode::kVirtual) {
    RunUntil(target);
    return;
  }
  // Interrupts the host fell behind with come first; sleeping would only put them off.
  if (st.timer_interrupts_owed == 0) {
    const bool key = until > target && MayIdleInParent() ? IdleInParent(until)
                                                         : WaitForKeyOr(LiveDeadlineNs(target));
    if (key) TakeTypedKeys();
  }
  Poll();
}

}  // namespace machine
