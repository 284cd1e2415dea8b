#pragma once
// Things of the host platform that tests and host programs reach beyond the platform interfaces.
#include <cstdint>
#include <string>

namespace platform::host {

// What ends the host process once the exit procedures have run. Host programs end the process;
// tests install one that throws, so that a program's end can be checked in-process.
using ExitHandler = void (*)(uint8_t code);
void SetExitHandler(ExitHandler handler);
void ClearExitProcs();

// The argument list of this program (argument 0 is its DOS path, the rest the command tail's
// words).
void SetArguments(int argc, const char* const* argv);
void SetRandomSeed(uint32_t seed);

// What a host program started by hand answers to --help: its usage line, what it does and an
// example. Every program that links program_main defines HostProgramHelp; main() adds the settings
// of the virtual PC as the options. `name` is the program's file name ("launch", "1.exe").
struct ProgramHelp {
  std::string usage;
  std::string about;
  std::string example;
};
ProgramHelp HostProgramHelp(const std::string& name);

// A program's end, as a test's exit handler reports it.
struct ProgramEnded {
  uint8_t code;
};

}  // namespace platform::host
