#pragma once
// Executing a program: a host child process that joins this run's machine (join_variables.h) and
// takes the CPU; the parent waits for it, running the handlers its interrupts lead to meanwhile.
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

struct ChildResult {
  bool started;          // false: the program could not be started
  bool exited_normally;  // it ended through exit (with exit_code), not by a signal
  int exit_code;         // -1 when it did not exit normally
  int signal;            // the signal that ended it, 0 if none
};
ChildResult SpawnAndWait(const std::string& host_path, const std::vector<std::string>& args,
                         uint16_t psp_segment);

// The host process id of the child that SpawnAndWait is waiting for, 0 when none (readable from a
// signal handler).
int32_t WaitedChildPid();

}  // namespace machine
