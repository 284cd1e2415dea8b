#include "machine/signal_steps.h"

#include <atomic>

namespace machine {
namespace {

// Lock-free atomics: read in a signal handler that may have interrupted a writer.
std::atomic<SignalStep> fatal_steps[4];
std::atomic<SignalStep> interrupt_step{nullptr};
static_assert(std::atomic<SignalStep>::is_always_lock_free);

}  // namespace

void AddFatalSignalStep(SignalStep step) {
  for (auto& slot : fatal_steps)
    if (slot.load() == step) return;
  for (auto& slot : fatal_steps) {
    SignalStep empty = nullptr;
    if (slot.compare_exchange_strong(empty, step)) return;
  }
}

void RemoveFatalSignalStep(SignalStep step) {
  for (auto& slot : fatal_steps) {
    SignalStep present = step;
    slot.compare_exchange_strong(present, nullptr);
  }
}

void RunFatalSignalSteps() {
  for (auto& slot : fatal_steps)
    if (SignalStep step = slot.load()) step();
}

void SetInterruptSignalStep(SignalStep step) {
  interrupt_step.store(step);
}

SignalStep InterruptSignalStep() {
  return interrupt_step.load();
}

}  // namespace machine
