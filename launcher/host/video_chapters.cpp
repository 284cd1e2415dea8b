// Chapters of the run's video at the parts' starts, named after the parts, so that a viewer jumps
// straight to one. The music says where a part starts: the first part with the song's first cue,
// each later one at the cue that ends the part before it. Like the cue log, it reads the shared
// record at the launcher's own platform calls; the virtual PC only keeps the marks.
#include "launcher/cues.h"
#include "launcher/handshake.h"
#include "machine/bios_data.h"
#include "machine/front/video_output.h"
#include "machine/machine.h"
#include "platform/host/host.h"

namespace {

constexpr const char* kPartTitles[] = {"1 Plasma", "2 Starfield", "3 Tunnel",
                                       "4 Fire",   "5 Rotozoomer", "6 Scroller"};
constexpr int kParts = sizeof kPartTitles / sizeof kPartTitles[0];

int parts_marked = 0;
int16_t last_cue = launcher::kCueNone;

void WatchParts() {
  if (launcher::SyncPtr == 0 || parts_marked == kParts) return;
  const int16_t cue = int16_t(machine::MemWord(
      platform::FarLinear(launcher::SyncField(launcher::kSyncCue))));  // no platform call: no poll
  if (cue == last_cue) return;
  const bool starts_part = parts_marked == 0 || launcher::EndsPart(cue);
  last_cue = cue;
  if (starts_part) machine::MarkVideoChapter(kPartTitles[parts_marked++]);
}

void StartVideoChapters() {
  if (machine::VideoOutputOn()) machine::AddPollHook(WatchParts);
}

const bool registered = platform::host::AddStartUpStep(StartVideoChapters);

}  // namespace
