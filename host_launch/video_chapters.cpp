// Chapters of the run's video at the parts' starts, named after the parts, so that a viewer jumps
// straight to one. The music says where a part starts: the first part with the song's first cue,
// each later one at the cue that ends the part before it. Like the cue log, it reads the shared
// record at the launcher's own platform calls; the virtual PC only keeps the marks.
#include "host_launch/observers.h"
#include "host_launch/record_watch.h"
#include "launcher/cues.h"
#include "launcher/handshake.h"
#include "machine/front/video_output.h"
#include "machine/machine.h"

namespace host_launch {
namespace {

constexpr const char* kPartTitles[] = {"1 Plasma", "2 Starfield", "3 Tunnel",
                                       "4 Fire",   "5 Rotozoomer", "6 Scroller"};
constexpr int kParts = sizeof kPartTitles / sizeof kPartTitles[0];

int parts_marked = 0;
bool seen = false;
RecordWatch cue(launcher::kSyncCue);

void WatchParts() {
  if (parts_marked == kParts || !cue.Read()) return;
  const bool first_look = !seen;
  seen = true;
  const bool came = cue.Changed() || (first_look && cue.value() != launcher::kCueNone);
  if (!came) return;
  if (parts_marked == 0 || launcher::EndsPart(cue.value()))
    machine::MarkVideoChapter(kPartTitles[parts_marked++]);
}

}  // namespace

void StartVideoChapters() {
  if (machine::VideoOutputOn()) machine::AddPollHook(WatchParts);
}

}  // namespace host_launch
