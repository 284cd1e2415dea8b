#pragma once
// The virtual PC of the host build: boot, join, time, named state blocks.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "machine/shared_state.h"

namespace machine {

struct BootOptions {
  ClockMode clock = ClockMode::kVirtual;
};

// A new machine, owned by this process (the first program of a run, a test, a tool). Booting again
// throws the old machine away.
void Boot(const BootOptions& options = {});
// Attaches to the machine of the process that started this one, if it was started by a program on
// the virtual PC. Returns false when there is none to join.
bool JoinFromEnvironment();
bool Booted();

SharedLayout& Shared();
MachineState& State();
inline uint8_t* Memory() {
  return Shared().memory;
}
int32_t SelfIndex();  // this process's index in the process table
ProcessEntry& Self();

// The file descriptor of the shared memory, to be inherited by child processes.
int SharedMemoryFd();

// A block of shared memory for a device's state, found by name by every process of the run.
// Zero-filled when first created; `created` tells the caller to initialise it.
void* NamedBlock(const char* name, size_t size, bool* created = nullptr);
template <typename T>
T& Named(const char* name, bool* created = nullptr) {
  return *static_cast<T*>(NamedBlock(name, sizeof(T), created));
}

// Machine time, in PIT input ticks (1193182 per second).
uint64_t Now();
// Lets `ticks` of machine time pass (virtual clock), delivering the interrupts that fall due.
// On the live clock time passes by itself and this only polls.
void Spend(uint64_t ticks);
// A point where an interrupt may come: every platform call passes here.
void Poll();
// For tests and tools on the virtual clock: runs time forward to each of the next `count` timer
// interrupts and delivers it.
void RunTimerInterrupts(uint64_t count);
// Runs time forward to `when`.
void RunUntil(uint64_t when);

// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNs();
// A span, or a CLOCK_MONOTONIC time, of `ns` nanoseconds as the host's calls take it.
timespec TimespecOf(int64_t ns);
// The CLOCK_MONOTONIC time at which live machine time reaches `ticks` (rounded up: machine time
// has reached `ticks` by then).
int64_t LiveDeadlineNs(uint64_t ticks);

// This process's platform calls so far (every Spend and Poll counts one): a device sees from it
// whether a program asked it again with nothing else in between, the mark of a polling loop.
uint64_t PlatformCalls();

// Hooks that run at every poll (for devices that must keep up with time, such as the synthesizer).
void AddPollHook(void (*hook)());

// Messages of the virtual PC itself go to standard error, never onto the virtual screen.
void Report(const std::string& message);

}  // namespace machine
