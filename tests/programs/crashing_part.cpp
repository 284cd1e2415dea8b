// A part program that crashes at once: the launcher must pass over it and run the next part.
#include <csignal>

#include "platform/runtime.h"

// The host's own crash, also in a sanitizer build, whose runtime would otherwise catch the signal
// and end the program with an exit code instead.
void ProgramMain() {
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
}
