#include "machine/machine.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "machine/clock.h"
#include "machine/bios_data.h"
#include "machine/cpu.h"
#include "machine/devices.h"
#include "machine/dos_memory.h"
#include "machine/join_variables.h"
#include "machine/timer.h"

namespace machine {
namespace {

constexpr uint32_t kMagic = 0x56504331;  // "VPC1"

SharedLayout* shared = nullptr;
int shared_fd = -1;
int32_t self_index = -1;
uint64_t mapped_machine = 0;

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
  ++mapped_machine;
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

uint64_t MappedMachine() {
  return mapped_machine;
}

void Boot(const BootOptions& options) {
  Unmap();
  ResetProcessLocalState();
  ClearPollHooks();
  int fd = memfd_create("virtual-pc", 0);  // inherited by child programs
  if (fd < 0 || ftruncate(fd, sizeof(SharedLayout)) != 0)
    throw std::runtime_error("virtual PC: cannot create the shared memory");
  MapFd(fd);
  MachineState& st = shared->state;
  new (&st) MachineState{};
  st.magic = kMagic;
  st.clock_mode = options.clock;
  for (auto& slot : st.slots) slot.owner = kSlotFree;
  st.runner.store(0);
  st.time_of_day_at_boot_us = HostTimeOfDayUs();
  self_index = TakeProcessEntry(-1);
  BootBiosData();
  BootTimer();
  BootDosMemory();
  AttachDevices(true);
  if (options.clock == ClockMode::kLive) StartPacing(0);
}

bool JoinFromEnvironment() {
  const char* fd_text = getenv(kMachineFdVariable);
  const char* parent_text = getenv(kParentVariable);
  if (!fd_text || !parent_text) return false;
  int fd = atoi(fd_text);
  Unmap();
  ResetProcessLocalState();
  ClearPollHooks();
  MapFd(fd);
  if (shared->state.magic != kMagic) {
    Unmap();
    return false;
  }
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

void Report(const std::string& message) {
  fprintf(stderr, "virtual PC: %s\n", message.c_str());
}

}  // namespace machine
