// The program's end: the exit procedures, last installed first, then the build's own end.
#include "platform/common/runtime_base.h"
#include "platform/runtime.h"

namespace platform {
namespace {

constexpr int kMaxExitProcs = 16;
void (*exit_procs[kMaxExitProcs])();
int exit_proc_count = 0;

}  // namespace

void common::ClearExitProcs() {
  exit_proc_count = 0;
}

void AddExitProc(void (*procedure)()) {
  if (exit_proc_count < kMaxExitProcs) exit_procs[exit_proc_count++] = procedure;
}

void Exit(uint8_t code) {
  // Each procedure is taken off before it runs, so one that ends the program again cannot loop.
  while (exit_proc_count > 0) exit_procs[--exit_proc_count]();
  common::EndProgram(code);
}

}  // namespace platform
