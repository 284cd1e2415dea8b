#pragma once
// The one CPU of the virtual PC: the interrupt flag, handler bodies behind far addresses, interrupt
// delivery, and the hand-over of the CPU between the processes of one run.
//
// Only the process that holds the CPU (State().runner) runs; the others wait. When an interrupt
// comes while a child program runs and the vector leads to a handler of the parent, the child hands
// the CPU to the parent, which runs the handler and hands it back: the handler preempts the child,
// exactly as on the real machine, and never runs beside it.
#include <cstdint>
#include <string>
#include <vector>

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

// Runs a host program as a child on this machine and waits for it; the child takes the CPU when it
// joins, and this process runs the handlers its interrupts lead to meanwhile.
struct ChildResult {
  bool started;          // false: the program could not be started
  bool exited_normally;  // it ended through exit (with exit_code), not by a signal
  int exit_code;         // -1 when it did not exit normally
  int signal;            // the signal that ended it, 0 if none
};
ChildResult SpawnAndWait(const std::string& host_path, const std::vector<std::string>& args,
                         uint16_t psp_segment);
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

// The host process id of the child that SpawnAndWait is waiting for, 0 when none (readable from a
// signal handler).
int32_t WaitedChildPid();

}  // namespace machine
