// Chapters of the run's video at the parts' starts (part_starts.h), named after the parts, so that
// a viewer jumps straight to one. Like the cue log, it reads the shared record at the launcher's
// own platform calls; the virtual PC only keeps the marks.
#include "host_launch/observers.h"
#include "host_launch/part_starts.h"
#include "host_launch/record_watch.h"
#include "launcher/handshake.h"
#include "machine/front/video_output.h"
#include "machine/machine.h"

namespace host_launch {
namespace {

int parts_started = 0;
bool seen = false;
RecordWatch cue(launcher::kSyncCue);

void WatchParts() {
  if (parts_started == kParts || !cue.Read()) return;
  const bool first_look = !seen;
  seen = true;
  const bool came = cue.Changed() || (first_look && cue.value() != launcher::kCueNone);
  if (came && StartsPart(parts_started, cue.value()))
    machine::MarkVideoChapter(kPartTitles[parts_started++]);
}

}  // namespace

void StartVideoChapters() {
  if (machine::VideoOutputOn()) machine::AddPollHook(WatchParts);
}

}  // namespace host_launch
