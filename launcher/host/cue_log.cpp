// The timeline of the music in timer interrupts, for comparing runs of the host launcher: with
// VPC_CUE_LOG=FILE set, a line is written at each change of the cue in the shared record and when
// the song's order position goes back (the song ended and starts over):
//   interrupt K cue C order O row R
// where K counts the timer interrupts given at the music's rate so far. Timer interrupts that come
// late leave K unchanged; a lost one would move every later line. Read at the launcher's own
// platform calls, as the pictures at the cues are: the relay's next call after it stores a cue
// comes before the next interrupt can.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/handshake.h"
#include "machine/bios_data.h"
#include "machine/machine.h"
#include "platform/host/host.h"

namespace {

FILE* log_file = nullptr;
bool seen = false;
int16_t last_cue = 0, last_order = 0;

// Read straight from memory: a platform access here would poll again.
int16_t RecordWord(uint16_t field) {
  return int16_t(machine::MemWord(platform::FarLinear(launcher::SyncField(field))));
}

void WatchMusic() {
  if (launcher::SyncPtr == 0) return;  // no record yet
  const int16_t cue = RecordWord(launcher::kSyncCue), order = RecordWord(launcher::kSyncOrder);
  if (seen && (cue != last_cue || order < last_order)) {
    fprintf(log_file, "interrupt %llu cue %d order %d row %d\n",
            static_cast<unsigned long long>(machine::State().timer_interrupts_programmed), cue,
            order, RecordWord(launcher::kSyncRow));
    fflush(log_file);
  }
  seen = true;
  last_cue = cue;
  last_order = order;
}

void StartCueLog() {
  const char* path = getenv("VPC_CUE_LOG");
  if (!path || !*path) return;
  log_file = fopen(path, "w");
  if (!log_file) {
    machine::Report(std::string("cannot write ") + path);
    return;
  }
  machine::AddPollHook(WatchMusic);
}

const bool registered = platform::host::AddStartUpStep(StartCueLog);

}  // namespace
