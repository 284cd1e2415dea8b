#pragma once
// What parts of the virtual PC need done when a signal comes. The handlers themselves are installed
// in one place, platform/host/signals.cpp, which runs these steps; a step runs inside a signal
// handler, so it makes only async-signal-safe calls (write, tcsetattr, atomic stores).
namespace machine {

using SignalStep = void (*)();

// Run on a fatal signal (a fault, SIGABRT, SIGQUIT) before the process dies the default way:
// each gives back something the process took from the host (the terminal's screen, its modes).
// A step added twice runs once; there is room for a few.
void AddFatalSignalStep(SignalStep step);
void RemoveFatalSignalStep(SignalStep step);
void RunFatalSignalSteps();

// While one is set, an interrupt signal (SIGINT, SIGTERM, SIGHUP) runs it instead of ending the
// program (a window kept after the run closes on it); nullptr clears it.
void SetInterruptSignalStep(SignalStep step);
SignalStep InterruptSignalStep();

}  // namespace machine
