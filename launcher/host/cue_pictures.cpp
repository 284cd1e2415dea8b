// Pictures of the screen at the cues, for headless runs of the host launcher: with VPC_FRAMES_DIR
// set, a PNG of the screen is written a moment after each change of the cue in the shared record,
// named by machine time in milliseconds, order, row, cue and a sequence number. It runs at the
// launcher's own platform calls, which its timer relay makes while the parts run, and finds the
// record where the launcher keeps it; the virtual PC only gives the picture.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/handshake.h"
#include "machine/bios_data.h"
#include "machine/machine.h"
#include "machine/screen_image.h"
#include "platform/host/host.h"

namespace {

// Long enough for the part to draw its answer to the cue.
constexpr uint64_t kPictureDelayTicks = machine::kPitHz / 5;

std::string frames_dir;
bool cue_known = false;
int16_t last_cue = 0;
uint64_t picture_due = 0;
int sequence = 0;

// Read straight from memory: a platform access here would poll again.
int16_t RecordWord(uint16_t field) {
  return int16_t(machine::MemWord(platform::FarLinear(launcher::SyncField(field))));
}

void WatchCue() {
  if (launcher::SyncPtr == 0) return;  // no record yet
  int16_t cue = RecordWord(launcher::kSyncCue);
  if (!cue_known || cue != last_cue) {
    if (cue_known) picture_due = machine::Now() + kPictureDelayTicks;
    cue_known = true;
    last_cue = cue;
  }
  if (!picture_due || machine::Now() < picture_due) return;
  picture_due = 0;
  char name[96];
  snprintf(name, sizeof name, "/frame-%06llu-o%02d-r%02d-c%02d-%d.png",
           static_cast<unsigned long long>(machine::Now() * 1000 / machine::kPitHz),
           RecordWord(launcher::kSyncOrder), RecordWord(launcher::kSyncRow), cue, sequence++);
  if (!machine::WriteScreenPng(frames_dir + name))
    machine::Report("cannot write " + frames_dir + name);
}

void StartCuePictures() {
  const char* dir = getenv("VPC_FRAMES_DIR");
  if (!dir || !*dir) return;
  frames_dir = dir;
  machine::AddPollHook(WatchCue);
}

const bool registered = platform::host::AddStartUpStep(StartCuePictures);

}  // namespace
