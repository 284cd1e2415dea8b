// main() of every host program on the virtual PC: joins the machine of the program that started it
// (a part started by the launcher) or boots a new one (the first program of a run), then runs the
// program's main line and ends through the exit procedures.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "machine/cpu.h"
#include "machine/dos_files.h"
#include "machine/front/sound_output.h"
#include "machine/front/terminal_screen.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "platform/host/host.h"
#include "platform/host/signals.h"
#include "platform/runtime.h"

namespace {

bool joined = false;

void EndHostProcess(uint8_t code) {
  fflush(stdout);
  if (joined) machine::ReleaseCpuAtExit();
  if (!joined) machine::StopSoundOutput();
  if (!joined) machine::StopTerminalScreen();
  machine::RestoreTerminal();
  _exit(code);
}

machine::ClockMode ClockFromEnvironment() {
  const char* clock = getenv("VPC_CLOCK");
  if (clock && std::string(clock) == "virtual") return machine::ClockMode::kVirtual;
  if (clock && std::string(clock) == "live") return machine::ClockMode::kLive;
  // Live in a terminal, as fast as possible otherwise (scripts and tests).
  return isatty(1) ? machine::ClockMode::kLive : machine::ClockMode::kVirtual;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    joined = machine::JoinFromEnvironment();
    if (!joined) {
      machine::Boot(machine::BootOptions{ClockFromEnvironment()});
      machine::StartTerminalKeyboard();
      machine::StartSoundOutput();
      machine::StartTerminalScreen();
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "virtual PC: %s\n", e.what());
    return 1;
  }
  std::vector<const char*> args(argv, argv + argc);
  const char* dos_path = getenv("VPC_PROGRAM_PATH");
  std::string own_path = joined ? "" : machine::OwnDosPath();
  args[0] = joined ? (dos_path ? dos_path : "") : own_path.c_str();
  platform::host::SetArguments(argc, args.data());
  platform::host::SetExitHandler(EndHostProcess);
  platform::host::EndOnInterruptSignals();
  ProgramMain();
  platform::Exit(0);
}
