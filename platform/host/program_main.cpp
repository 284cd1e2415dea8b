// main() of every host program on the virtual PC: joins the machine of the program that started it
// (a part started by the launcher) or boots a new one (the first program of a run), then runs the
// program's main line and ends through the exit procedures.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "machine/child_process.h"
#include "machine/clock.h"
#include "machine/cpu.h"
#include "machine/dos_files.h"
#include "machine/front/run_report.h"
#include "machine/front/screen_front.h"
#include "machine/front/sound_output.h"
#include "machine/front/terminal_keys.h"
#include "machine/front/video_output.h"
#include "machine/join_variables.h"
#include "machine/key_log.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/restart.h"
#include "machine/run_settings.h"
#include "machine/text_screen.h"
#include "platform/host/host.h"
#include "platform/host/program_cli.h"
#include "platform/host/signals.h"
#include "platform/runtime.h"

namespace {

bool joined = false;
char** own_argv = nullptr;

// A run whose output is not a terminal (a script, a test) shows what a person would have seen:
// the final text screen, printed when the first program of the run ends.
void PrintFinalScreen() {
  if (joined || isatty(STDOUT_FILENO) || machine::RestartAsked()) return;
  std::string text = machine::TextScreenAsPlainText();
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

void EndHostProcess(uint8_t code) {
  fflush(stdout);
  // Whatever ends this program while a child runs (an error in a handler, a lost window) ends
  // the child first: nothing of the run is left behind.
  if (pid_t child = machine::WaitedChildPid()) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  if (joined) {
    machine::ReleaseCpuAtExit();
  } else {
    machine::StopSoundOutput();
    // A run asked to start at a moment it never reached (past the song's end) showed nothing:
    // it fails, and its recording is not kept.
    if (machine::NeverShown() && code == 0) code = 1;
    // An interrupted run (it ends with 128 + the signal) leaves no video; a video that fails
    // fails the run.
    const bool interrupted = code == 128 + SIGINT || code == 128 + SIGTERM || code == 128 + SIGHUP;
    if (!machine::StopVideoOutput(!interrupted) && code == 0) code = 1;
    machine::StopScreen();
    // A run started over at another moment goes on: its report comes at its end.
    if (!machine::RestartAsked()) machine::PrintRunReport();
  }
  machine::RestoreTerminal();
  if (!joined && code == 0) machine::ExecRestartIfAsked(own_argv);
  _exit(code);
}

machine::ClockMode ClockFromEnvironment(machine::ScreenFront front) {
  if (!machine::Setting("VPC_REPLAY").empty()) return machine::ClockMode::kVirtual;  // as fast as it can
  const std::string clock = machine::Setting("VPC_CLOCK");
  if (clock == "virtual") return machine::ClockMode::kVirtual;
  if (clock == "live") return machine::ClockMode::kLive;
  // Live when someone watches, as fast as possible otherwise (scripts and tests).
  bool watched = isatty(1) || front == machine::ScreenFront::kWindow;
  return watched ? machine::ClockMode::kLive : machine::ClockMode::kVirtual;
}

// The host programs take DOS command lines; started by hand with --help or --version alone,
// they answer as the tools do instead of running.
void AnswerHostOptions(int argc, char** argv) {
  if (argc != 2 || getenv(machine::kParentVariable)) return;
  std::string name = argv[0];
  name = name.substr(name.rfind('/') + 1);
  const platform::host::ProgramHelp help = platform::host::HostProgramHelp(name);
  const std::string options =
      "  none on the command line; the settings of the virtual PC come from the environment:\n"
      "  their list is in README, \"Settings and exit statuses\" (./run --help prints it)\n";
  program_cli::AnswerStandardOption(
      {name.c_str(), help.usage.c_str(), help.about.c_str(), options.c_str(), help.example.c_str()},
      argv[1]);
}

// Keys from a live run's key log (VPC_REPLAY), else the host's; a live run's keys noted in its key
// log (VPC_KEY_LOG).
bool StartKeys() {
  const std::string replay = machine::Setting("VPC_REPLAY");
  if (!replay.empty()) {
    std::string error;
    if (!machine::ReplayKeys(replay, error)) {
      fprintf(stderr, "virtual PC: %s\n", error.c_str());
      return false;
    }
    return true;
  }
  machine::KeepKeyLog(machine::Setting("VPC_KEY_LOG"), !joined);
  if (!joined) machine::NoteTimeOfDayAtBoot(machine::TimeOfDayAtBoot());
  // The prompt answered ahead (a run started at a later moment): the key is there from the start.
  const std::string key = machine::Setting("VPC_KEY");
  uint16_t bios_key = 0;
  if (!joined && !key.empty() && machine::DecodeHostKey(key, true, bios_key)) {
    machine::PushKey(bios_key);
    machine::NoteKeyTaken(machine::Now(), bios_key);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHostOptions(argc, argv);
  own_argv = argv;
  try {
    joined = machine::JoinFromEnvironment();
    if (joined && !StartKeys()) return 2;
    if (!joined) {
      machine::ScreenFront front = machine::ChosenScreenFront();
      machine::Boot(machine::BootOptions{ClockFromEnvironment(front)});
      if (!StartKeys()) return 2;
      if (!machine::StartVideoOutput()) return 1;
      machine::StartSoundOutput();  // its message comes before the screen takes the terminal
      if (machine::StartScreen() != machine::ScreenFront::kWindow) machine::StartTerminalKeyboard();
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "virtual PC: %s\n", e.what());
    return 1;
  }
  std::vector<const char*> args(argv, argv + argc);
  const char* dos_path = getenv(machine::kProgramPathVariable);
  std::string own_path = joined ? "" : machine::OwnDosPath();
  args[0] = joined ? (dos_path ? dos_path : "") : own_path.c_str();
  platform::host::SetArguments(argc, args.data());
  platform::host::SetExitHandler(EndHostProcess);
  platform::host::EndOnInterruptSignals();
  platform::AddExitProc(PrintFinalScreen);
  ProgramMain();
  platform::Exit(0);
}
