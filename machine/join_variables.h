#pragma once
// The environment variables through which a program started by another one of the run joins the
// same machine: set by the spawning (child_process.cpp) and the DOS exec (the program's DOS path),
// read at start-up (machine.cpp, the host programs' main).
namespace machine {

constexpr const char* kMachineFdVariable = "VPC_MACHINE_FD";  // the shared memory's descriptor
constexpr const char* kParentVariable = "VPC_PARENT";         // the parent's process table index
constexpr const char* kPspVariable = "VPC_PSP";               // the child's program segment
constexpr const char* kProgramPathVariable = "VPC_PROGRAM_PATH";  // its DOS path (argument 0)

}  // namespace machine
