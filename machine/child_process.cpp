#include "machine/child_process.h"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "machine/cpu.h"
#include "machine/join_variables.h"
#include "machine/idle.h"
#include "machine/machine.h"

extern char** environ;

namespace machine {
namespace {

volatile sig_atomic_t waited_child = 0;

// The processes of a run share one processor while a child runs: only the one holding the
// machine's CPU runs and the others wait for it, so a second processor adds nothing but the cost of
// waking a sleeper there at every hand-over (on a virtual machine, an interrupt between processors:
// three quarters of a headless run's time went there). The calling thread and the child it starts
// (which inherits the mask) stay on the processor this one runs on; threads started before (the
// sound and video writers, the window) keep theirs. Undone when the child has ended.
class SharedProcessor {
 public:
  SharedProcessor() {
    const int cpu = sched_getcpu();
    if (cpu < 0 || sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~SharedProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  SharedProcessor(const SharedProcessor&) = delete;
  SharedProcessor& operator=(const SharedProcessor&) = delete;

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

// Whether an environment entry ("NAME=value") is one of the variables a child joins the run by.
bool IsJoinVariable(const char* entry) {
  for (const char* name : {kMachineFdVariable, kParentVariable, kPspVariable}) {
    const size_t length = strlen(name);
    if (strncmp(entry, name, length) == 0 && entry[length] == '=') return true;
  }
  return false;
}

// The parent's environment for the child, with the variables that let it join this run.
std::vector<std::string> ChildEnvironment(uint16_t psp_segment) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (IsJoinVariable(*e)) continue;
    env.push_back(*e);
  }
  env.push_back(std::string(kMachineFdVariable) + "=" + std::to_string(SharedMemoryFd()));
  env.push_back(std::string(kParentVariable) + "=" + std::to_string(SelfIndex()));
  env.push_back(std::string(kPspVariable) + "=" + std::to_string(psp_segment));
  return env;
}

// A null-terminated array of pointers into `strings` (which must outlive it).
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The child's entry in the process table, nullptr when it never joined.
ProcessEntry* EntryOf(pid_t pid) {
  for (auto& p : State().processes)
    if (p.host_pid == pid) return &p;
  return nullptr;
}

// Frees the child's entry and any handler slots it left behind (a child that crashed left them).
void ForgetChild(pid_t pid) {
  MachineState& st = State();
  ProcessEntry* entry = EntryOf(pid);
  if (!entry) return;
  for (auto& slot : st.slots)
    if (slot.owner == int32_t(entry - st.processes)) slot.owner = kSlotFree;
  *entry = ProcessEntry{};
}

// While the child runs, this process serves the handler calls the child's interrupts make. The
// child ends either by handing the CPU back (a normal exit) or without doing so (a crash, a kill,
// or a program that never joined the machine). Returns the host's wait status.
int WaitForChild(pid_t pid) {
  MachineState& st = State();
  int status = 0;
  bool moved = false;  // the last round saw the CPU change hands: the child is alive
  for (;;) {
    if (ServePendingCall()) continue;
    if (ChildPollingHandedOver()) {
      ServePollingOfChild();
      continue;
    }
    // Asked to end: the child goes first (it may be waiting, or hanging), then this process ends
    // in its main line, once the child is reaped below.
    if (EndRequested()) kill(pid, SIGKILL);
    int32_t runner = st.runner.load();
    ProcessEntry* entry = EntryOf(pid);
    if (runner == SelfIndex() && entry && entry->exited) {
      waitpid(pid, &status, 0);
      break;
    }
    // A child that ends without handing the CPU back leaves it where it was: asking the kernel
    // after a round without a change finds it within a round, at no cost to the hand-overs.
    if (!moved && waitpid(pid, &status, WNOHANG) == pid) {
      st.call_depth = 0;       // nobody is left to return to a call the child made, nor to end
      st.interrupt_depth = 0;  // the interrupts it took
      break;
    }
    // The child hands the CPU over when it needs this process; the wait only looks now and then
    // whether it ended. (Machine time does not move while a program that has not joined the
    // machine runs.)
    moved = WaitForRunnerChange(runner, kLivenessCheckMs);
  }
  ForgetChild(pid);
  st.runner.store(SelfIndex());
  return status;
}

}  // namespace

int32_t WaitedChildPid() {
  return waited_child;
}

ChildResult SpawnAndWait(const std::string& host_path, const std::vector<std::string>& args,
                         uint16_t psp_segment) {
  std::vector<std::string> env = ChildEnvironment(psp_segment);
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), host_path);
  MachineState& st = State();
  st.runner.store(kRunnerOutside);  // the child takes the CPU when it joins
  SharedProcessor shared_processor;
  pid_t pid;
  if (posix_spawn(&pid, host_path.c_str(), nullptr, nullptr, PointersTo(argv).data(),
                  PointersTo(env).data()) != 0) {
    st.runner.store(SelfIndex());
    return ChildResult{};
  }
  waited_child = pid;
  int status = WaitForChild(pid);
  waited_child = 0;
  return ChildResult{true, WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                     WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace machine
