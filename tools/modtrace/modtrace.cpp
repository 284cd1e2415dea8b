// modtrace FILE.mod [-n N] [--summary | --with-load]
//
// Runs the real player on the virtual PC with no card behind its ports (every read gives all
// ones): start-up, ResetPlayer, LoadModule of the file, StartMusic, then N timer interrupts
// (default 12000). Prints every access to the card's ports made during those interrupts, one per
// line: "I DIR W OFF VAL" (interrupt number from 1, "out" or "in", 8 or 16, the port minus GusBase
// in three hex digits, the value in two or four hex digits). With --summary it prints instead one
// line per row tick: "I order row", OrderCounter and RowCounter right after that row tick. With
// --with-load the accesses of the card's reset and of the module's load (its sample upload) come
// first, as interrupt 0, so that the trace alone holds everything the card was given; the virtual
// card then stays behind the ports, so that what the player reads back (a voice's position) is what
// a card playing those writes answers.
// The file is read and checked as modrender does; what modrender refuses, modtrace refuses with
// the same words.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/dos_files.h"
#include "machine/machine.h"
#include "machine/port_bus.h"
#include "platform/host/program_cli.h"
#include "player/gf1/card.h"
#include "player/module.h"
#include "player/player.h"
#include "player/song.h"
#include "player/timer.h"
#include "tools/modrender/module_file.h"

namespace {

constexpr long kDefaultInterrupts = 12000;

constexpr program_cli::Help kHelp = {
    "modtrace", "modtrace FILE.mod [-n N] [--summary | --with-load]",
    "Runs the player on the virtual PC with no card behind its ports and prints every access it\n"
    "makes to the card's ports, one a line: interrupt, in/out, width, port - GusBase, value.\n"
    "A file the player cannot read as meant is refused as modrender refuses it (exit status 1).",
    "  -n N                 timer interrupts to run (default 12000)\n"
    "      --summary        instead, one line a row tick: interrupt, order, row\n"
    "      --with-load      also the card's reset and the module's upload, as interrupt 0,\n"
    "                       with the virtual card answering the player's reads\n",
    "modtrace song.mod -n 2000 --summary"};

struct Options {
  std::string file;
  long interrupts = kDefaultInterrupts;
  bool summary = false;
  bool with_load = false;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    program_cli::AnswerStandardOption(kHelp, arg);
    if (arg == "--summary") {
      options.summary = true;
    } else if (arg == "--with-load") {
      options.with_load = true;
    } else if (arg == "-n") {
      if (i + 1 >= argc) program_cli::UsageError(kHelp, "-n needs a number");
      char* end = nullptr;
      options.interrupts = strtol(argv[++i], &end, 10);
      if (*argv[i] == 0 || *end != 0 || options.interrupts < 0)
        program_cli::UsageError(kHelp, "-n needs a number");
    } else if (program_cli::LooksLikeOption(arg)) {
      program_cli::UsageError(kHelp, "unknown option " + arg);
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      program_cli::UsageError(kHelp, "more than one file");
    }
  }
  if (options.file.empty()) program_cli::UsageError(kHelp, "no module file");
  if (options.summary && options.with_load)
    program_cli::UsageError(kHelp, "give --summary or --with-load, not both");
  return options;
}

int Refuse(const Options& options, const std::string& why) {
  fprintf(stderr, "modtrace: %s: %s\n", options.file.c_str(), why.c_str());
  return program_cli::kExitFailed;
}

// A row tick leaves the countdown at the full speed; an effect tick leaves it below.
bool RowTickJustHappened() {
  return player::SubTick == 0 && player::SpeedCountdown == player::Speed;
}

void PrintAccess(long interrupt, const machine::PortAccess& access, uint16_t base) {
  printf(access.width == 8 ? "%ld %s 8 %03X %02X\n" : "%ld %s 16 %03X %04X\n", interrupt,
         access.write ? "out" : "in", unsigned(access.port - base), unsigned(access.value));
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  const modrender::ModuleFile module = modrender::ReadModuleFile(options.file);
  if (!module.error.empty()) return Refuse(options, module.error);
  for (const std::string& warning : module.check.warnings)
    fprintf(stderr, "modtrace: %s: warning: %s\n", options.file.c_str(), warning.c_str());
  machine::Boot(machine::BootOptions{machine::ClockMode::kVirtual});
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  player::StartPlayer();
  uint16_t base = player::gf1::GusBase;
  if (options.with_load)
    machine::StartPortRecording();  // the virtual card stays: the player reads real positions
  else
    machine::ReleasePorts(base, uint16_t(base + player::gf1::kLastPort));  // no card: all ones
  player::ResetPlayer();
  // The player opens DOS paths: it reads the checked bytes from a copy under an 8.3 name.
  modrender::TemporaryModule copy(module.bytes);
  const std::string dos_path = copy.error().empty() ? machine::DosPathOfHostFile(copy.path()) : "";
  if (dos_path.empty()) return Refuse(options, "the virtual PC cannot reach a copy of it");
  player::LoadModule(platform::Str(dos_path.c_str()));
  copy.Remove();
  if (!player::ModuleLoaded) {
    return Refuse(options, player::PlayerError == player::kLoadNoMemory
                               ? "the player found no DOS memory for the module's patterns"
                               : "the player could not open it");
  }
  player::StartMusic();

  if (options.with_load) {
    for (const machine::PortAccess& access : machine::RecordedPortAccesses())
      if (access.port >= base && access.port <= base + player::gf1::kLastPort)
        PrintAccess(0, access, base);
  }
  machine::StartPortRecording();
  for (long i = 1; i <= options.interrupts; ++i) {
    machine::ClearPortRecording();
    machine::RunTimerInterrupts(1);
    if (options.summary) {
      if (RowTickJustHappened())
        printf("%ld %u %u\n", i, unsigned(player::OrderCounter), unsigned(player::RowCounter));
      continue;
    }
    for (const machine::PortAccess& access : machine::RecordedPortAccesses())
      if (access.port >= base && access.port <= base + player::gf1::kLastPort)
        PrintAccess(i, access, base);
  }
  machine::StopPortRecording();
  player::ResetPlayer();
  fflush(stdout);
  return 0;
}
