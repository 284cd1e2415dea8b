#pragma once
// A host program interrupted by SIGINT, SIGTERM or SIGHUP ends the way a program ends: through its
// exit procedures, so that nothing it installed on the virtual PC (interrupt vectors, the timer
// rate) is left behind for the programs that share the machine.
#include <cstdint>

namespace platform::host {

// Installs the handlers; after the machine is booted or joined. A child program this one waits for
// is ended at once (a hanging part would never give the CPU back); the program itself ends at its
// next platform call outside the timer interrupt, with exit code 128 + the signal's number. A
// second signal ends it the host's way, at once, unless it comes within a second of the first
// (the same interruption sent to the program and to its process group). A program waiting for the
// CPU acts on the signal within machine::kLivenessCheckMs: it restores the terminal and ends at
// once. A fault (SIGSEGV...), SIGABRT or SIGQUIT ends the child this program waits for and runs the
// machine's fatal-signal steps (machine/signal_steps.h) before it ends this one the default way.
// This is the one place a host program installs signal handlers.
void EndOnInterruptSignals();
// Ends the run the way a run ends, with exit code 0, at the program's next platform call outside
// the timer interrupt (a run asked to stop at a moment, --until): a child it waits for is ended
// first. Not from a signal handler.
void EndRunSoon();
// An interrupt signal came and the program is on its way out (a child it waited for was ended by
// it, not by a fault of its own).
bool EndingOnSignal();

}  // namespace platform::host
