// Where the music is at each moment of the run's machine time, for the page that draws the run's
// timeline under its video: with VPC_TIMELINE_LOG=FILE set, a line at each change of the song's
// row or order position:
//   tick T interrupt K order O row R
// T is machine time (1193182 a second, the video's clock: frame n starts at n x 1796/125875 s),
// K the timer interrupts given at the music's rate so far, as in the cue log, whose lines it
// places in machine time.
#include <cstdio>
#include <string>

#include "host_launch/observers.h"
#include "host_launch/record_watch.h"
#include "launcher/handshake.h"
#include "machine/machine.h"
#include "machine/run_settings.h"

namespace host_launch {
namespace {

FILE* log_file = nullptr;
RecordWatch order(launcher::kSyncOrder), row(launcher::kSyncRow);
bool order_moved = false;  // the order changed at the last look, its row not yet

// The relay stores the order, then the row, each through a platform call: a look between the two
// would see the new order with the old row. A line for an order change waits for the next look,
// which comes with no machine time between.
void WatchRows() {
  if (!order.Read() || !row.Read()) return;
  if (order.Changed() && !row.Changed() && !order_moved) {
    order_moved = true;
    return;
  }
  if (order_moved || order.Changed() || row.Changed()) {
    order_moved = false;
    fprintf(log_file, "tick %llu interrupt %llu order %d row %d\n",
            static_cast<unsigned long long>(machine::Now()),
            static_cast<unsigned long long>(machine::State().timer_interrupts_programmed),
            order.value(), row.value());
    fflush(log_file);
  }
}

}  // namespace

void StartTimelineLog() {
  const std::string path = machine::Setting("VPC_TIMELINE_LOG");
  if (path.empty()) return;
  log_file = fopen(path.c_str(), "w");
  if (!log_file) {
    machine::Report("cannot write " + path);
    return;
  }
  machine::AddPollHook(WatchRows);
}

}  // namespace host_launch
