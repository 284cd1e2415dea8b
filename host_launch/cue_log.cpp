// The timeline of the music in timer interrupts, for comparing runs of the host launcher: with
// VPC_CUE_LOG=FILE set, a line is written when the launcher has cleared the shared record, at each
// change of the cue in it and when the song's order position goes back (the song ended and starts
// over):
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
// The launcher clears the record after it takes the memory for it: what that memory held before
// is no cue. The cleared record is the first line, where the timeline starts.
bool record_cleared = false;
// The relay stores the order, then the row, each through a call that looks here first: the look
// that finds the order gone back comes before the new row is stored, so its line waits for the
// next look (still within the same interrupt).
bool start_over_pending = false;

void WriteLine(int16_t row) {
  fprintf(log_file, "interrupt %llu cue %d order %d row %d\n",
          static_cast<unsigned long long>(machine::State().timer_interrupts_programmed),
          cue.value(), order.value(), row);
  fflush(log_file);
}

void WatchMusic() {
  if (!cue.Read() || !order.Read()) return;
  int16_t row = RecordWord(launcher::kSyncRow);
  if (!record_cleared) {
    record_cleared = cue.value() == 0 && order.value() == 0 && row == 0;
    if (record_cleared) WriteLine(row);
    return;
  }
  bool started_over = start_over_pending;
  start_over_pending = order.WentBack();
  if (cue.Changed() || started_over) WriteLine(row);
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
