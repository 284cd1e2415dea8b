// modtrace FILE.mod [-n N] [--summary]
//
// Runs the real player on the virtual PC with no card behind its ports (every read gives all
// ones): start-up, ResetPlayer, LoadModule of the file, StartMusic, then N timer interrupts
// (default 12000). Prints every access to the card's ports made during those interrupts, one per
// line: "I DIR W OFF VAL" (interrupt number from 1, "out" or "in", 8 or 16, the port minus GusBase
// in three hex digits, the value in two or four hex digits). With --summary it prints instead one
// line per row tick: "I order row", OrderCounter and RowCounter right after that row tick.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/dos_files.h"
#include "machine/machine.h"
#include "machine/port_bus.h"
#include "player/gf1/card.h"
#include "player/module.h"
#include "player/player.h"
#include "player/song.h"
#include "player/timer.h"

namespace {

constexpr long kDefaultInterrupts = 12000;

struct Options {
  std::string file;
  long interrupts = kDefaultInterrupts;
  bool summary = false;
};

[[noreturn]] void Usage(const char* problem) {
  fprintf(stderr, "modtrace: %s (usage: modtrace FILE.mod [-n N] [--summary])\n", problem);
  exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--summary") {
      options.summary = true;
    } else if (arg == "-n") {
      if (i + 1 >= argc) Usage("-n needs a number");
      char* end = nullptr;
      options.interrupts = strtol(argv[++i], &end, 10);
      if (*argv[i] == 0 || *end != 0 || options.interrupts < 0) Usage("-n needs a number");
    } else if (arg.size() > 1 && arg[0] == '-') {
      Usage(("unknown option " + arg).c_str());
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      Usage("more than one file");
    }
  }
  if (options.file.empty()) Usage("no module file");
  return options;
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
  machine::Boot(machine::BootOptions{machine::ClockMode::kVirtual});
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  player::StartPlayer();
  uint16_t base = player::gf1::GusBase;
  machine::ReleasePorts(base, uint16_t(base + player::gf1::kLastPort));  // no card: all ones
  player::ResetPlayer();
  // The player opens DOS paths: the file is reached through a drive on its host folder.
  std::string dos_path = machine::DosPathOfHostFile(options.file);
  if (!dos_path.empty()) player::LoadModule(platform::Str(dos_path.c_str()));
  if (dos_path.empty() || player::PlayerError == player::kLoadNoFile) {
    fprintf(stderr, "modtrace: cannot open %s\n", options.file.c_str());
    return 1;
  }
  if (!player::ModuleLoaded) {
    fprintf(stderr, "modtrace: cannot load %s (player error %u)\n", options.file.c_str(),
            unsigned(player::PlayerError));
    return 1;
  }
  player::StartMusic();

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
