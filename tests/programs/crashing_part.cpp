// A part program that crashes at once: the launcher must pass over it and run the next part.
#include <csignal>

#include "platform/runtime.h"

void ProgramMain() { raise(SIGSEGV); }
