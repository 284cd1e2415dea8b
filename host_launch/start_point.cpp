// A run that starts at a later moment of the demo (VPC_AT=WHEN): the moment is a time in the run
// (seconds of machine time from its start, as a whole run's video counts them), the start of a part
// (part:N, by the cues that start the parts, part_starts.h) or of a song position (order:N, its
// first row). The run goes there unpaced with nothing shown, then from the first frame at or
// after it is shown as a whole run would show it (machine::ShowFrom). A time is known at once; a
// part or a position is watched for at the launcher's own platform calls, like the cue log.
#include <cstdlib>
#include <string>

#include "host_launch/observers.h"
#include "host_launch/part_starts.h"
#include "host_launch/record_watch.h"
#include "launcher/handshake.h"
#include "machine/machine.h"
#include "machine/run_settings.h"

namespace host_launch {
namespace {

enum class Mark { kNone, kPart, kOrder };
Mark mark = Mark::kNone;
int wanted = 0;       // the part (1..6) or the song position (1-based, as the record keeps it)
int parts_started = 0;
bool seen = false;
RecordWatch cue(launcher::kSyncCue);
RecordWatch order(launcher::kSyncOrder);

void WatchForStart() {
  if (mark == Mark::kNone) return;
  if (mark == Mark::kPart) {
    if (!cue.Read()) return;
    const bool first_look = !seen;
    seen = true;
    const bool came = cue.Changed() || (first_look && cue.value() != launcher::kCueNone);
    if (!came || !StartsPart(parts_started, cue.value())) return;
    if (++parts_started < wanted) return;
  } else {
    if (!order.Read() || order.value() < wanted) return;
  }
  mark = Mark::kNone;
  machine::ShowFrom(machine::Now());
}

}  // namespace

bool StartAtPoint() {
  const std::string at = machine::Setting("VPC_AT");
  if (at.empty()) return true;
  char* end = nullptr;
  if (at.rfind("part:", 0) == 0) {
    mark = Mark::kPart;
    wanted = int(strtol(at.c_str() + 5, &end, 10));
    if (*end || wanted < 1 || wanted > kParts) return false;
  } else if (at.rfind("order:", 0) == 0) {
    mark = Mark::kOrder;
    wanted = int(strtol(at.c_str() + 6, &end, 10));
    if (*end || wanted < 1) return false;
  } else {
    const double seconds = strtod(at.c_str(), &end);
    if (*end || !(seconds >= 0)) return false;
    machine::ShowFrom(uint64_t(seconds * double(machine::kPitHz)));
    return true;
  }
  machine::ShowFrom(~uint64_t(0) >> 1);  // nothing is shown until the mark is seen
  machine::AddPollHook(WatchForStart);
  return true;
}

}  // namespace host_launch
