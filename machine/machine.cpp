#include "machine/machine.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <vector>

#include "machine/bios_data.h"
#include "machine/cpu.h"
#include "machine/devices.h"
#include "machine/dos_memory.h"
#include "machine/frame_capture.h"
#include "machine/idle.h"
#include "machine/join_variables.h"
#include "machine/timer.h"

namespace machine {
namespace {

constexpr uint32_t kMagic = 0x56504331;  // "VPC1"

SharedLayout* shared = nullptr;
int shared_fd = -1;
int32_t self_index = -1;
std::vector<void (*)()> poll_hooks;
uint64_t platform_calls = 0;

// An idle wait on the live clock sleeps until a timer edge or a retrace: the host's default timer
// slack (50 us) would make every such wake-up that much late.
void TightenTimerSlack(ClockMode clock) {
  if (clock == ClockMode::kLive) prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
}

void Unmap() {
  if (shared) munmap(shared, sizeof(SharedLayout));
  if (shared_fd >= 0) close(shared_fd);
  shared = nullptr;
  shared_fd = -1;
}

void MapFd(int fd) {
  void* p = mmap(nullptr, sizeof(SharedLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) throw std::runtime_error("virtual PC: cannot map the shared memory");
  shared = static_cast<SharedLayout*>(p);
  shared_fd = fd;
}

int32_t TakeProcessEntry(int32_t parent) {
  MachineState& st = shared->state;
  for (int32_t i = 0; i < kMaxProcesses; ++i) {
    if (st.processes[i].host_pid == 0) {
      st.processes[i] = ProcessEntry{};
      st.processes[i].host_pid = getpid();
      st.processes[i].parent = parent;
      return i;
    }
  }
  throw std::runtime_error("virtual PC: too many processes");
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

void Boot(const BootOptions& options) {
  Unmap();
  ResetProcessLocalState();
  poll_hooks.clear();
  ResetEventSources();
  TightenTimerSlack(options.clock);
  int fd = memfd_create("virtual-pc", 0);  // inherited by child programs
  if (fd < 0 || ftruncate(fd, sizeof(SharedLayout)) != 0)
    throw std::runtime_error("virtual PC: cannot create the shared memory");
  MapFd(fd);
  MachineState& st = shared->state;
  new (&st) MachineState{};
  st.magic = kMagic;
  st.clock_mode = options.clock;
  st.live_epoch_ns = MonotonicNs();
  for (auto& slot : st.slots) slot.owner = kSlotFree;
  st.runner.store(0);
  self_index = TakeProcessEntry(-1);
  BootBiosData();
  BootTimer();
  BootDosMemory();
  AttachDevices(true);
}

bool JoinFromEnvironment() {
  const char* fd_text = getenv(kMachineFdVariable);
  const char* parent_text = getenv(kParentVariable);
  if (!fd_text || !parent_text) return false;
  int fd = atoi(fd_text);
  Unmap();
  ResetProcessLocalState();
  poll_hooks.clear();
  ResetEventSources();
  MapFd(fd);
  if (shared->state.magic != kMagic) {
    Unmap();
    return false;
  }
  TightenTimerSlack(shared->state.clock_mode);
  // Take the CPU from whoever handed it to the outside world (the parent waiting in its exec).
  self_index = TakeProcessEntry(atoi(parent_text));
  if (const char* psp = getenv(kPspVariable)) Self().psp_segment = uint16_t(atoi(psp));
  // A program ends with the one that started it (the hang-up comes when that one goes; one that
  // has already gone is seen in the wait for the CPU, which compares the parent's process id).
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  AcquireCpuAsChild();
  AttachDevices(false);
  return true;
}

bool Booted() {
  return shared != nullptr;
}
SharedLayout& Shared() {
  return *shared;
}
MachineState& State() {
  return shared->state;
}
int32_t SelfIndex() {
  return self_index;
}
ProcessEntry& Self() {
  return shared->state.processes[self_index];
}
int SharedMemoryFd() {
  return shared_fd;
}

void* NamedBlock(const char* name, size_t size, bool* created) {
  MachineState& st = shared->state;
  for (auto& block : st.named) {
    if (block.size && strncmp(block.name, name, sizeof(block.name)) == 0) {
      if (created) *created = false;
      return shared->named_arena + block.offset;
    }
  }
  for (auto& block : st.named) {
    if (block.size == 0) {
      uint64_t offset = (st.named_used + 63) & ~uint64_t(63);
      if (offset + size > kNamedArenaBytes) break;
      snprintf(block.name, sizeof(block.name), "%s", name);
      block.offset = offset;
      block.size = size;
      st.named_used = offset + size;
      memset(shared->named_arena + offset, 0, size);
      if (created) *created = true;
      return shared->named_arena + offset;
    }
  }
  throw std::runtime_error(std::string("virtual PC: no room for the state of ") + name);
}

uint64_t Now() {
  return shared->state.now;
}

// Below this many nanoseconds since the epoch (about four hours) the conversion to PIT ticks
// fits in 64 bits, where dividing by a constant is a multiplication.
constexpr uint64_t kShortLiveNs = UINT64_MAX / kPitHz;

static uint64_t LiveTicks() {
  MachineState& st = shared->state;
  int64_t ns = MonotonicNs() - st.live_epoch_ns;
  if (ns < 0) ns = 0;
  if (uint64_t(ns) < kShortLiveNs) return st.live_epoch_ticks + uint64_t(ns) * kPitHz / 1000000000;
  return st.live_epoch_ticks + uint64_t(__int128(ns) * kPitHz / 1000000000);
}

// Below this many ticks since the epoch (about four hours) the conversion to nanoseconds fits in
// 64 bits.
constexpr uint64_t kShortLiveTicks = (UINT64_MAX - kPitHz) / 1000000000;

int64_t LiveDeadlineNs(uint64_t ticks) {
  MachineState& st = shared->state;
  if (ticks <= st.live_epoch_ticks) return st.live_epoch_ns;
  const uint64_t since = ticks - st.live_epoch_ticks;
  if (since < kShortLiveTicks)
    return st.live_epoch_ns + int64_t((since * 1000000000 + kPitHz - 1) / kPitHz);
  unsigned __int128 ns = (unsigned __int128)since * 1000000000;
  return st.live_epoch_ns + int64_t((ns + kPitHz - 1) / kPitHz);
}

uint64_t PlatformCalls() {
  return platform_calls;
}

// A live run does not drop an interrupt the host was too slow for: an edge that finds the previous
// one still requested is owed instead, and owed ones come one at a time when no handler runs. An
// edge that falls due while a handler runs is owed too, not nested: on the virtual clock no time
// passes inside a handler, and on the live clock the time a handler takes is the host's (the
// scheduler, the hand-over to the process that owns it), not the program's. A nested interrupt
// would find the player's tick work running and pass without moving the song on, so the music
// would fall behind the interrupts and a live run would differ from a headless one.
static void RaiseOrOweTimerInterrupt() {
  MachineState& st = shared->state;
  bool would_be_lost = st.irq0_requested || st.interrupt_depth > 0;
  if (st.clock_mode != ClockMode::kLive || !would_be_lost) {
    RaiseTimerInterrupt();
    return;
  }
  ++st.timer_interrupts_owed;
  ++st.timer_interrupts;
  st.next_timer_edge += st.pit_divisor;
}

static void GiveOwedTimerInterrupt() {
  MachineState& st = shared->state;
  if (!st.timer_interrupts_owed || st.irq0_requested || st.interrupt_depth > 0) return;
  --st.timer_interrupts_owed;
  ++st.timer_interrupts_late;
  st.irq0_requested = 1;
  DeliverPendingInterrupts();
}

void RunUntil(uint64_t when) {
  MachineState& st = shared->state;
  while (st.next_timer_edge <= when) {
    CaptureFramesUntil(st.next_timer_edge);  // the screen as the interrupt finds it
    if (st.now < st.next_timer_edge) st.now = st.next_timer_edge;
    RaiseOrOweTimerInterrupt();
    DeliverPendingInterrupts();
  }
  CaptureFramesUntil(when);
  if (st.now < when) st.now = when;
  GiveOwedTimerInterrupt();
  for (auto hook : poll_hooks) hook();
}

void Poll() {
  if (!shared) return;
  ++platform_calls;
  if (shared->state.clock_mode == ClockMode::kLive) {
    RunUntil(LiveTicks());
  } else {
    DeliverPendingInterrupts();
    for (auto hook : poll_hooks) hook();
  }
}

void Spend(uint64_t ticks) {
  if (!shared) return;
  if (shared->state.clock_mode == ClockMode::kLive) {
    Poll();
  } else {
    ++platform_calls;
    RunUntil(shared->state.now + ticks);
  }
}

void RunTimerInterrupts(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) RunUntil(shared->state.next_timer_edge);
}

void AddPollHook(void (*hook)()) {
  for (auto h : poll_hooks)
    if (h == hook) return;
  poll_hooks.push_back(hook);
}

void Report(const std::string& message) {
  fprintf(stderr, "virtual PC: %s\n", message.c_str());
}

}  // namespace machine
