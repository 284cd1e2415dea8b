// Pictures of the screen at the cues, for headless runs of the host launcher: with VPC_FRAMES_DIR
// set, a PNG of the screen is written a moment after each change of the cue in the shared record,
// named by machine time in milliseconds, order, row, cue and a sequence number. It runs at the
// launcher's own platform calls, which its timer relay makes while the parts run, and finds the
// record where the launcher keeps it; the virtual PC only gives the picture.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host_launch/observers.h"
#include "host_launch/record_watch.h"
#include "launcher/handshake.h"
#include "machine/machine.h"
#include "machine/run_settings.h"
#include "machine/screen_image.h"

namespace host_launch {
namespace {

// Long enough for the part to draw its answer to the cue.
constexpr uint64_t kPictureDelayTicks = machine::kPitHz / 5;

std::string frames_dir;
RecordWatch cue(launcher::kSyncCue);
uint64_t picture_due = 0;
int sequence = 0;

void WatchCue() {
  if (!cue.Read()) return;
  if (cue.Changed()) picture_due = machine::Now() + kPictureDelayTicks;
  if (!machine::Shown()) picture_due = 0;  // a run shown from or until a moment: nothing outside
  if (!picture_due || machine::Now() < picture_due) return;
  picture_due = 0;
  char name[96];
  snprintf(name, sizeof name, "/frame-%06llu-o%02d-r%02d-c%02d-%d.png",
           static_cast<unsigned long long>(machine::Now() * 1000 / machine::kPitHz),
           RecordWord(launcher::kSyncOrder), RecordWord(launcher::kSyncRow), cue.value(),
           sequence++);
  if (!machine::WriteScreenPng(frames_dir + name))
    machine::Report("cannot write " + frames_dir + name);
}

}  // namespace

void StartCuePictures() {
  frames_dir = machine::Setting("VPC_FRAMES_DIR");
  if (frames_dir.empty()) return;
  machine::AddPollHook(WatchCue);
}

}  // namespace host_launch
