#pragma once
// The one CPU of the virtual PC: the interrupt flag, handler bodies behind far addresses, interrupt
// delivery, and the hand-over of the CPU between the processes of one run.
//
// Only the process that holds the CPU (State().runner) runs; the others wait. When an interrupt
// comes while a child program runs and the vector leads to a handler of the parent, the child hands
// the CPU to the parent, which runs the handler and hands it back: the handler preempts the child,
// exactly as on the real machine, and never runs beside it.
#include <cstdint>

#include "machine/shared_state.h"

namespace machine {

using HandlerBody =
    uint32_t (*)();  // returns 0 to return from the interrupt, else a far address to jump to

void ResetProcessLocalState();

bool InterruptsEnabled();
void SetInterruptsEnabled(bool enabled);

// Far address of a handler slot owned by this process (or the machine) that runs `body`.
uint32_t HandlerAddress(HandlerBody body, bool machine_owned = false);
// Runs whatever handler `address` leads to, following chained jumps.
void InvokeHandler(uint32_t address);

uint32_t ReadVector(uint8_t number);
void WriteVector(uint8_t number, uint32_t address);

// Delivers a pending timer interrupt if the interrupt flag and the PIC let it through.
void DeliverPendingInterrupts();

// Process hand-over. Every wait for the CPU looks, at least every kLivenessCheckMs, whether it
// should go on waiting: a joined process whose parent has gone ends (nobody would ever hand the
// CPU back), and so does one asked to end (see SetWaitEnding).
constexpr int kLivenessCheckMs = 100;
void AcquireCpuAsChild();  // a joining child takes the CPU
void ReleaseCpuAtExit();   // a child that ends hands the CPU back to its parent
void WaitForCpu();         // waits until this process runs again, serving handler calls meanwhile

// How a waiting process learns that it is asked to end (an interrupt signal came) and how it ends
// while another process holds the CPU: without touching the shared state, with the given exit
// code. A process waiting for its child ends that child first and ends in its own main line.
struct WaitEnding {
  int (*requested)();               // the exit code asked for, 0 when none
  void (*end)(int code);  // ends this process at once (never returns)
};
void SetWaitEnding(WaitEnding ending);
// The exit code of a process whose parent has gone (as a hang-up ends a program).
constexpr int kOrphanExitCode = 128 + 1;

// The hand-over as the spawning of a child program (child_process.cpp) uses it while it waits.
// Gives the CPU to the process with the given index (or kRunnerOutside) and wakes it.
void HandCpuTo(int32_t index);
// Runs the handler call another process is waiting for, when the CPU is here and the handler is
// ours (counted in the process's calls_served). Returns whether there was one.
bool ServePendingCall();
// Sleeps until the CPU token differs from `seen` (or `timeout_ms` has passed); says whether it
// differs now.
bool WaitForRunnerChange(int32_t seen, int timeout_ms);
// The exit code the wait ending asks for, 0 when none.
int EndRequested();

}  // namespace machine
