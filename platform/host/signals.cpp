#include "platform/host/signals.h"

#include <signal.h>
#include <unistd.h>

#include "machine/child_process.h"
#include "machine/cpu.h"
#include "machine/front/terminal_keys.h"
#include "machine/machine.h"
#include "machine/signal_steps.h"
#include "platform/runtime.h"

namespace platform::host {
namespace {

// The same interruption often comes twice at once: to the program and to its process group, as
// `timeout` sends it. A signal this soon after the first is that one again; a later one is somebody
// insisting, and ends the program the host's way, at once.
constexpr int64_t kSameInterruptionNs = 1000000000;

volatile sig_atomic_t pending_signal = 0;
bool end_asked = false;  // EndRunSoon: an orderly end with exit code 0
int64_t first_signal_ns = 0;

void OnSignal(int number) {
  if (machine::SignalStep step = machine::InterruptSignalStep()) {
    step();
    return;
  }
  const int64_t now = machine::MonotonicNs();  // clock_gettime: safe in a signal handler
  if (first_signal_ns) {
    if (now - first_signal_ns < kSameInterruptionNs) return;
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  first_signal_ns = now;
  pending_signal = number;
  if (int32_t child = machine::WaitedChildPid()) kill(child, SIGKILL);
}

// Runs at every poll; acts only in the program's main line: not between a timer interrupt's
// delivery and its end-of-interrupt (the interrupt controller would wait for ever), nor inside a
// handler run on behalf of another process (which waits for it to return), nor while it waits for
// a child program (the wait ends the child, then this program in its main line).
void EndIfSignalled() {
  if (!pending_signal && !end_asked) return;
  const machine::MachineState& st = machine::State();
  if (st.irq0_in_service || st.call_depth != 0 || machine::WaitedChildPid()) return;
  if (!pending_signal) platform::Exit(0);
  int number = pending_signal;
  pending_signal = 0;
  platform::Exit(uint8_t(128 + number));
}

// A process waiting for the CPU makes no platform call until it gets it, which may be never (its
// parent hangs, or waits for it in turn): the wait itself asks.
int RequestedExitCode() {
  return pending_signal ? 128 + pending_signal : 0;
}
void EndWhileWaiting(int code) {
  machine::RestoreTerminal();
  _exit(code);
}

// A fault ends this process the host's way; the child it waits for goes with it rather than
// waiting for the parent-death signal, and what the process took from the host (the terminal) is
// given back first.
void OnFault(int number) {
  if (int32_t child = machine::WaitedChildPid()) kill(child, SIGKILL);
  machine::RunFatalSignalSteps();
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void EndRunSoon() {
  end_asked = true;
  if (int32_t child = machine::WaitedChildPid()) kill(child, SIGKILL);
}

bool EndingOnSignal() {
  return pending_signal != 0 || end_asked;
}

void EndOnInterruptSignals() {
  pending_signal = 0;
  end_asked = false;
  first_signal_ns = 0;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  action.sa_handler = OnFault;
  action.sa_flags = SA_RESETHAND;
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    sigaction(number, &action, nullptr);
  machine::AddPollHook(EndIfSignalled);
  machine::SetWaitEnding({RequestedExitCode, EndWhileWaiting});
}

}  // namespace platform::host
