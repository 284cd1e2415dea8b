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

#include "host_launch/observers.h"
#include "host_launch/record_watch.h"
#include "launcher/handshake.h"
#include "machine/machine.h"
#include "machine/run_settings.h"

namespace host_launch {
namespace {

FILE* log_file = nullptr;
RecordWatch cue(launcher::kSyncCue), order(launcher::kSyncOrder);

void WatchMusic() {
  if (!cue.Read() || !order.Read()) return;
  if (cue.Changed() || order.WentBack()) {
    fprintf(log_file, "interrupt %llu cue %d order %d row %d\n",
            static_cast<unsigned long long>(machine::State().timer_interrupts_programmed),
            cue.value(), order.value(), RecordWord(launcher::kSyncRow));
    fflush(log_file);
  }
}

}  // namespace

void StartCueLog() {
  const std::string path = machine::Setting("VPC_CUE_LOG");
  if (path.empty()) return;
  log_file = fopen(path.c_str(), "w");
  if (!log_file) {
    machine::Report(std::string("cannot write ") + path);
    return;
  }
  machine::AddPollHook(WatchMusic);
}

}  // namespace host_launch
