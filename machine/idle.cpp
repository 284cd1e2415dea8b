#include "machine/idle.h"

#include <algorithm>

#include "machine/cpu.h"
#include "machine/machine.h"
#include "machine/vga.h"

namespace machine {
namespace {

uint8_t AnswerAt(PolledRegister reg, uint64_t ticks) {
  switch (reg) {
    case PolledRegister::kVgaStatus:
      return InputStatusAt(ticks);
  }
  return 0xFF;
}

uint64_t NextChange(PolledRegister reg, uint64_t ticks) {
  switch (reg) {
    case PolledRegister::kVgaStatus:
      return NextStatusChange(ticks);
  }
  return UINT64_MAX;
}

// The first tick after `ticks` at which a watched bit of the answer differs from what was seen,
// when it is seen at `ticks` (a polling that goes on).
uint64_t NextWatchedChange(const Polling& p, uint64_t ticks) {
  switch (p.reg) {
    case PolledRegister::kVgaStatus:
      return NextStatusChange(ticks, p.watched);
  }
  return UINT64_MAX;
}

// Two changes of the status lie at least the horizontal blanking apart (160 dots, over 7 ticks).
// A read that finds a change of unwatched bits is followed by one a tick later that finds the same
// answer, and the reading idles on to the next change: with reads of one tick, the polling goes
// from the read before such a change to the next watched change (or edge) exactly as it would
// over every change between them.
static_assert((kDotsPerLine - kVisibleDots) * kPitHz / kDotClockHz >= 2);
constexpr uint64_t kLongestSkippingRead = 1;

// Whether the polling can end for another reason than its answer: an interrupt whose handler the
// polling program could see the effects of (`owner_calls` counts the handler calls the program's
// own process ran), or a request to end.
struct PollingEnds {
  bool at_any_interrupt;  // the program's own process takes the interrupts: any may matter
  const uint32_t* owner_calls = nullptr;
  uint32_t owner_calls_before = 0;
  uint64_t interrupts_before = 0;
  bool Now() const {
    if (at_any_interrupt && State().timer_interrupts_delivered != interrupts_before) return true;
    if (owner_calls && *owner_calls != owner_calls_before) return true;
    return EndRequested() != 0;
  }
};

// The program's polling, read for read, as it runs on the virtual clock: a read that finds the
// same answer as the one before it lets time pass to the next change of the answer (or the timer
// edge before it); each read takes `spend`. `run` moves time as the program's own reads would.
// Returns the answer of the read that ends it.
uint8_t RunPolling(const Polling& p, const PollingEnds& ends, void (*run)(uint64_t)) {
  MachineState& st = State();
  const bool skips_unwatched = p.spend <= kLongestSkippingRead;
  for (;;) {
    const uint64_t next =
        skips_unwatched ? NextWatchedChange(p, st.now) : NextChange(p.reg, st.now);
    run(std::min(next, st.next_timer_edge));
    uint8_t answer = AnswerAt(p.reg, st.now);
    if ((answer ^ p.seen) & p.watched || ends.Now()) return answer;
    // It reads again; a read that differs from the one before it does not idle.
    for (;;) {
      const uint8_t before = answer;
      run(st.now + p.spend);
      answer = AnswerAt(p.reg, st.now);
      if ((answer ^ p.seen) & p.watched || ends.Now()) return answer;
      if (answer == before) break;
    }
  }
}

// A child program may leave its polling to its parent when the parent takes the timer's
// interrupts anyway (nothing of the child's own runs at them), and the polling spans an edge.
bool MayHandToParent(const Polling& p) {
  const MachineState& st = State();
  return Self().parent >= 0 && InterruptsEnabled() && st.interrupt_depth == 0 &&
         st.call_depth == 0 && NextWatchedChange(p, st.now) > st.next_timer_edge;
}

}  // namespace

void IdleUntil(uint64_t when) {
  MachineState& st = State();
  const uint64_t target = std::min(when, st.next_timer_edge);
  if (target > st.now) RunUntil(target);
}

uint8_t PollUntilChange(const Polling& polling) {
  MachineState& st = State();
  if (!MayHandToParent(polling)) {
    PollingEnds ends{true};
    ends.interrupts_before = st.timer_interrupts_delivered;
    return RunPolling(polling, ends, RunUntil);
  }
  st.polling.polling = polling;
  st.polling.waiter = SelfIndex();
  HandCpuTo(Self().parent);
  WaitForCpu();
  return st.polling.answer;
}

bool ChildPollingHandedOver() {
  const MachineState& st = State();
  return st.polling.waiter >= 0 && st.runner.load() == SelfIndex();
}

void ServePollingOfChild() {
  MachineState& st = State();
  PollingHandOver& h = st.polling;
  // The child's interrupt flag: it lets interrupts through, or it would not have handed over.
  const bool interrupts_were_enabled = InterruptsEnabled();
  SetInterruptsEnabled(true);
  PollingEnds ends{false};
  ends.owner_calls = &st.processes[h.waiter].calls_served;
  ends.owner_calls_before = *ends.owner_calls;
  h.answer = RunPolling(h.polling, ends, RunUntilForAnother);
  SetInterruptsEnabled(interrupts_were_enabled);
  const int32_t waiter = h.waiter;
  h.waiter = -1;
  HandCpuTo(waiter);
}

}  // namespace machine
