#include "machine/idle.h"

#include <algorithm>
#include <vector>

#include "machine/keyboard.h"
#include "machine/machine.h"

namespace machine {
namespace {

std::vector<NextEventFn> sources;

}  // namespace

void AddEventSource(NextEventFn source) {
  if (std::find(sources.begin(), sources.end(), source) == sources.end())
    sources.push_back(source);
}

void ResetEventSources() {
  sources.clear();
}

uint64_t NextEvent(uint64_t now) {
  uint64_t next = State().next_timer_edge;
  for (NextEventFn source : sources) next = std::min(next, source(now));
  return next;
}

void IdleUntil(uint64_t when) {
  MachineState& st = State();
  const uint64_t target = std::min(when, NextEvent(st.now));
  if (target <= st.now) return;
  if (st.clock_mode == ClockMode::kVirtual) {
    RunUntil(target);
    return;
  }
  // Interrupts the host fell behind with come first; sleeping would only put them off.
  if (st.timer_interrupts_owed == 0 && WaitForKeyOr(LiveDeadlineNs(target)))
    TakeTypedKeys();
  Poll();
}

}  // namespace machine
