// A run shown from a later moment (VPC_AT=WHEN) and up to one (VPC_UNTIL=WHEN): a moment is a time
// in the run (seconds of machine time from its start, as a whole run's video counts them), the
// start of a part (part:N, by the cues that start the parts, part_starts.h) or of a song position
// (order:N, its first row). The run goes to the first unpaced with nothing shown, then from the
// first frame at or after it is shown as a whole run would show it (machine::ShowFrom); at the
// second the showing stops (machine::ShowUntil) and the run ends as a run ends. A time is known at
// once; a part or a position is watched for at the launcher's own platform calls, like the cue log.
#include <cstdlib>
#include <string>

#include "host_launch/observers.h"
#include "host_launch/part_starts.h"
#include "host_launch/record_watch.h"
#include "launcher/handshake.h"
#include "machine/machine.h"
#include "machine/run_settings.h"
#include "platform/host/signals.h"

namespace host_launch {
namespace {

constexpr uint64_t kNever = ~uint64_t(0) >> 1;
// The run ends a frame after the moment it is shown up to: the recording's last samples before it
// are resampled from what the card plays just after it.
constexpr uint64_t kEndAfterTicks = machine::kPitHz / 70;

// A moment of the demo, and what is watched to see it come.
struct Moment {
  enum class Kind { kNone, kTime, kPart, kOrder } kind = Kind::kNone;
  uint64_t ticks = 0;  // kTime
  int wanted = 0;      // the part (1..6) or the song position (1-based, as the record keeps it)
  int parts_started = 0;
  bool seen = false;
  RecordWatch cue{launcher::kSyncCue};
  RecordWatch order{launcher::kSyncOrder};

  bool Parse(const std::string& text) {
    char* end = nullptr;
    if (text.rfind("part:", 0) == 0) {
      kind = Kind::kPart;
      wanted = int(strtol(text.c_str() + 5, &end, 10));
      return !*end && wanted >= 1 && wanted <= kParts;
    }
    if (text.rfind("order:", 0) == 0) {
      kind = Kind::kOrder;
      wanted = int(strtol(text.c_str() + 6, &end, 10));
      return !*end && wanted >= 1;
    }
    kind = Kind::kTime;
    const double seconds = strtod(text.c_str(), &end);
    ticks = uint64_t(seconds * double(machine::kPitHz));
    return !text.empty() && !*end && seconds >= 0;
  }

  // Whether the moment has come (a part or a position: at this look).
  bool Came() {
    switch (kind) {
      case Kind::kNone:
        return false;
      case Kind::kTime:
        return machine::Now() >= ticks;
      case Kind::kPart: {
        if (parts_started >= wanted || !cue.Read()) return parts_started >= wanted;
        const bool first_look = !seen;
        seen = true;
        const bool arrived = cue.Changed() || (first_look && cue.value() != launcher::kCueNone);
        if (arrived && StartsPart(parts_started, cue.value())) ++parts_started;
        return parts_started >= wanted;
      }
      case Kind::kOrder:
        return order.Read() && order.value() >= wanted;
    }
    return false;
  }
};

Moment from, until;
bool from_pending = false, until_pending = false;

void WatchMoments() {
  // A look comes after time has moved: a frame whose retrace starts at this very tick has been
  // taken (or passed by) already, so the first frame the moment decides is a later one.
  if (from_pending && from.Came()) {
    from_pending = false;
    machine::ShowFrom(machine::Now() + 1);
  }
  if (until_pending && until.Came()) {
    until_pending = false;
    machine::ShowUntil(machine::Now() + 1);
  }
  const uint64_t end = machine::State().shown_until;
  if (end && machine::Now() >= end + kEndAfterTicks) platform::host::EndRunSoon();
}

}  // namespace

bool StartAtPoint() {
  const std::string at = machine::Setting("VPC_AT");
  const std::string to = machine::Setting("VPC_UNTIL");
  if (at.empty() && to.empty()) return true;
  if (!at.empty()) {
    if (!from.Parse(at)) return false;
    if (from.kind == Moment::Kind::kTime) {
      machine::ShowFrom(from.ticks);
    } else {
      machine::ShowFrom(kNever);  // nothing is shown until the moment is seen
      from_pending = true;
    }
  }
  if (!to.empty()) {
    if (!until.Parse(to)) return false;
    if (until.kind == Moment::Kind::kTime) {
      machine::ShowUntil(until.ticks);
    } else {
      until_pending = true;
    }
  }
  machine::AddPollHook(WatchMoments);
  return true;
}

}  // namespace host_launch
