#include "machine/cpu.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "machine/machine.h"
#include "machine/timer.h"

namespace machine {
namespace {

constexpr uint16_t kHandlerSegment = 0xF000;
constexpr uint16_t kHandlerOffsetBase = 0xE000;

bool interrupts_enabled = true;
WaitEnding wait_ending{};
HandlerBody bodies[kMaxHandlerSlots];

uint32_t SlotAddress(int slot) {
  return (uint32_t(kHandlerSegment) << 16) | uint16_t(kHandlerOffsetBase + slot * 16);
}
int SlotOf(uint32_t address) {
  if ((address >> 16) != kHandlerSegment) return -1;
  uint32_t offset = address & 0xFFFF;
  if (offset < kHandlerOffsetBase || (offset - kHandlerOffsetBase) % 16) return -1;
  int slot = int(offset - kHandlerOffsetBase) / 16;
  return slot < kMaxHandlerSlots ? slot : -1;
}

// Sleeps on the CPU token while it still reads `seen`; counted, so that a hand-over wakes only when
// somebody sleeps.
void FutexWait(std::atomic<int32_t>& word, int32_t seen, int timeout_ms) {
  timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  std::atomic<int32_t>& sleepers = State().runner_sleepers;
  sleepers.fetch_add(1);
  syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAIT, seen, &ts, nullptr, 0);
  sleepers.fetch_sub(1);
}
void FutexWake(std::atomic<int32_t>& word) {
  // The sleeper counts itself before it checks the token in the kernel, and the token is stored
  // before this load (both sequentially consistent): either it is seen here or it sees the token.
  if (State().runner_sleepers.load() == 0) return;
  syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Waits a short while on the processor before sleeping: a hand-over between two processes on two
// cores then takes about a microsecond instead of two trips through the scheduler. The spell
// adapts to how the waits of this process end: one that the other process answers while this one
// spins doubles it, one that ends in a sleep halves it. A process that waits for a handler to
// return (microseconds) keeps spinning; one that waits for the next interrupt of a program (up to
// a millisecond) or for a process the scheduler does not run (a busy host) soon stops burning a
// core for nothing.
constexpr int kMinSpin = 16;
constexpr int kMaxSpin = 4096;  // pauses: some tens of microseconds
int spin_limit = kMaxSpin;

bool SpinUntilChanged(std::atomic<int32_t>& word, int32_t seen) {
  for (int i = 0; i < spin_limit; ++i) {
    if (word.load(std::memory_order_acquire) != seen) {
      if (i > spin_limit / 2) spin_limit = spin_limit * 2 < kMaxSpin ? spin_limit * 2 : kMaxSpin;
      return true;
    }
    __builtin_ia32_pause();
  }
  spin_limit = spin_limit / 2 > kMinSpin ? spin_limit / 2 : kMinSpin;
  return false;
}

}  // namespace

void HandCpuTo(int32_t index) {
  MachineState& st = State();
  ++st.hand_over.count;
  if (st.clock_mode == ClockMode::kLive) st.hand_over.handed_ns = MonotonicNs();
  st.runner.store(index);
  FutexWake(st.runner);
}

namespace {

// Called by a process that has just been handed the CPU: how long it took to get going.
void NoteHandOver() {
  MachineState& st = State();
  if (st.clock_mode != ClockMode::kLive || !st.hand_over.handed_ns) return;
  int64_t waited = MonotonicNs() - st.hand_over.handed_ns;
  st.hand_over.handed_ns = 0;
  if (waited < 0) waited = 0;
  HandOverStats& stats = st.hand_over;
  if (uint64_t(waited) > stats.worst_ns) stats.worst_ns = uint64_t(waited);
  uint64_t micros = uint64_t(waited) / 1000;
  ++stats.micros[micros < kHandOverBuckets ? micros : kHandOverBuckets - 1];
}

// Machine-owned bodies are the same functions in every process, so they are found by address
// through the table that every process fills the same way at attach.
HandlerBody machine_bodies[kMaxHandlerSlots];

void RunBody(int slot) {
  HandlerBody body =
      State().slots[slot].owner == kSlotMachine ? machine_bodies[slot] : bodies[slot];
  if (!body) return;
  uint32_t next = body();
  if (next) InvokeHandler(next);
}

void ServeCall(HandlerCall& call) {
  NoteHandOver();
  call.served = 1;
  RunBody(call.slot);
  MachineState& st = State();
  int32_t caller = call.caller;
  --st.call_depth;
  HandCpuTo(caller);
}

}  // namespace

bool ServePendingCall() {
  MachineState& st = State();
  if (st.runner.load() != SelfIndex() || st.call_depth == 0) return false;
  HandlerCall& call = st.calls[st.call_depth - 1];
  if (call.served || st.slots[call.slot].owner != SelfIndex()) return false;
  ++Self().calls_served;
  ServeCall(call);
  return true;
}

bool WaitForRunnerChange(int32_t seen, int timeout_ms) {
  if (SpinUntilChanged(State().runner, seen)) return true;
  FutexWait(State().runner, seen, timeout_ms);
  return State().runner.load() != seen;
}

int EndRequested() {
  return wait_ending.requested ? wait_ending.requested() : 0;
}

namespace {

// Whether this process's parent in the run is still there: a joined process is the host child of
// the one that started it, and once that one has gone the kernel gives it another parent.
bool ParentAlive() {
  const ProcessEntry& me = Self();
  if (me.parent < 0) return true;
  return getppid() == State().processes[me.parent].host_pid;
}

// Called in the rounds of a wait for the CPU by a process that does not hold it: ends the process
// when it was asked to end, or (`check_parent`) when nobody will hand the CPU over. The parent is
// asked of the kernel only after a round in which the CPU stayed where it was: while hand-overs
// come, the parent is there, and a system call a hand-over would cost the run its pace.
void EndIfNotToWait(bool check_parent = true) {
  int code = EndRequested();
  if (!code && check_parent && !ParentAlive()) code = kOrphanExitCode;
  if (!code) return;
  if (wait_ending.end) wait_ending.end(code);
  _exit(code);
}

}  // namespace

void ResetProcessLocalState() {
  interrupts_enabled = true;
  for (auto& b : bodies) b = nullptr;
  for (auto& b : machine_bodies) b = nullptr;
}

bool InterruptsEnabled() {
  return interrupts_enabled;
}
void SetInterruptsEnabled(bool enabled) {
  interrupts_enabled = enabled;
}

uint32_t HandlerAddress(HandlerBody body, bool machine_owned) {
  MachineState& st = State();
  HandlerBody* table = machine_owned ? machine_bodies : bodies;
  int32_t owner = machine_owned ? kSlotMachine : SelfIndex();
  for (int i = 0; i < kMaxHandlerSlots; ++i)
    if (st.slots[i].owner == owner && table[i] == body) return SlotAddress(i);
  // Machine bodies are registered in the same order by every process, so a joining process finds
  // the slot the booting one took and only fills in its own function address.
  if (machine_owned) {
    for (int i = 0; i < kMaxHandlerSlots; ++i) {
      if (st.slots[i].owner == kSlotMachine && !table[i]) {
        table[i] = body;
        return SlotAddress(i);
      }
    }
  }
  for (int i = 0; i < kMaxHandlerSlots; ++i) {
    if (st.slots[i].owner == kSlotFree) {
      st.slots[i].owner = owner;
      st.slots[i].body_index = uint32_t(i);
      table[i] = body;
      return SlotAddress(i);
    }
  }
  Report("no free handler slot");
  abort();
}

void InvokeHandler(uint32_t address) {
  MachineState& st = State();
  int slot = SlotOf(address);
  if (slot < 0 || st.slots[slot].owner == kSlotFree) {
    Report("an interrupt vector leads nowhere (a handler of a program that has ended?)");
    return;
  }
  int32_t owner = st.slots[slot].owner;
  if (owner == kSlotMachine || owner == SelfIndex()) {
    RunBody(slot);
    return;
  }
  if (st.processes[owner].host_pid == 0 || st.call_depth >= kMaxCallDepth) {
    Report("an interrupt vector leads into a program that has ended");
    return;
  }
  st.calls[st.call_depth++] = HandlerCall{slot, SelfIndex(), 0};
  HandCpuTo(owner);
  WaitForCpu();
}

uint32_t ReadVector(uint8_t number) {
  uint8_t* m = Memory() + number * 4;
  return uint32_t(m[0] | m[1] << 8) | uint32_t(m[2] | m[3] << 8) << 16;
}

void WriteVector(uint8_t number, uint32_t address) {
  uint8_t* m = Memory() + number * 4;
  m[0] = uint8_t(address);
  m[1] = uint8_t(address >> 8);
  m[2] = uint8_t(address >> 16);
  m[3] = uint8_t(address >> 24);
}

void DeliverPendingInterrupts() {
  MachineState& st = State();
  while (interrupts_enabled && st.irq0_requested && !st.irq0_in_service) {
    st.irq0_requested = 0;
    st.irq0_in_service = 1;
    ++st.timer_interrupts_delivered;
    if (st.pit_divisor != 65536) ++st.timer_interrupts_programmed;
    ++st.interrupt_depth;
    interrupts_enabled = false;  // the processor enters a handler with interrupts off
    InvokeHandler(ReadVector(8));
    interrupts_enabled = true;  // and the interrupt return restores the flags
    --st.interrupt_depth;
  }
}

void WaitForCpu() {
  MachineState& st = State();
  bool moved = false;  // the last round saw the CPU change hands
  for (;;) {
    if (ServePendingCall()) continue;
    int32_t runner = st.runner.load();
    if (runner == SelfIndex()) {
      NoteHandOver();
      return;
    }
    if (Self().parent >= 0) EndIfNotToWait(!moved);
    moved = WaitForRunnerChange(runner, kLivenessCheckMs);
  }
}

void AcquireCpuAsChild() {
  MachineState& st = State();
  for (;;) {
    EndIfNotToWait();
    int32_t expected = kRunnerOutside;
    if (st.runner.compare_exchange_strong(expected, SelfIndex())) return;
    FutexWait(st.runner, expected, kLivenessCheckMs);
  }
}

void ReleaseCpuAtExit() {
  MachineState& st = State();
  // Slots of this process lead nowhere once it has ended.
  for (auto& slot : st.slots)
    if (slot.owner == SelfIndex()) slot.owner = kSlotFree;
  ProcessEntry& me = Self();
  int32_t parent = me.parent;
  me.exited = 1;
  if (parent >= 0) HandCpuTo(parent);
}

void SetWaitEnding(WaitEnding ending) {
  wait_ending = ending;
}

}  // namespace machine
