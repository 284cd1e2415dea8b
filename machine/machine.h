#pragma once
// The virtual PC of the host build: boot, join, the process table, named state blocks (its clock:
// clock.h).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "machine/clock.h"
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
// Changes whenever this process maps another machine (boot or join), which may land at the address
// of the one before: what a process keeps of the shared memory is looked up again when it changes.
uint64_t MappedMachine();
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

// Messages of the virtual PC itself go to standard error, never onto the virtual screen.
void Report(const std::string& message);

}  // namespace machine
