// Where the demo is, for the window: its title names the part, the time and the song position
// ("4 Fire 1:23 order 12 row 34", the time as `--at` counts it: from the prompt's answer), a few
// times a second of the run shown; its jump keys start the run over at a part's start exactly as
// `--at part:N` does (machine/restart.h). Watched at the launcher's own platform calls.
#include <cstdio>
#include <string>

#include "host_launch/observers.h"
#include "host_launch/part_starts.h"
#include "host_launch/record_watch.h"
#include "launcher/handshake.h"
#include "machine/front/window_place.h"
#include "machine/key_log.h"
#include "machine/machine.h"
#include "machine/restart.h"
#include "machine/run_settings.h"
#include "platform/host/signals.h"

namespace host_launch {
namespace {

constexpr uint64_t kTitleEveryTicks = machine::kPitHz / 4;
// Ctrl+Left this soon after a part's start goes to the part before it; later, to this part's start
// (as a player's "previous track" does).
constexpr uint64_t kPreviousWithinTicks = 2 * machine::kPitHz;

RecordWatch cue{launcher::kSyncCue};
bool cue_seen = false;
int parts_started = 0;
uint64_t part_started_at = 0;
bool titled = false;
uint64_t titled_at = 0;
bool restarting = false;

void WatchParts() {
  if (parts_started >= kParts || !cue.Read()) return;
  const bool first_look = !cue_seen;
  cue_seen = true;
  const bool arrived = cue.Changed() || (first_look && cue.value() != launcher::kCueNone);
  if (arrived && StartsPart(parts_started, cue.value())) {
    ++parts_started;
    part_started_at = machine::Now();
  }
}

std::string Place(uint64_t since_key) {
  const uint64_t seconds = since_key / machine::kPitHz;
  char text[64];
  snprintf(text, sizeof text, "%llu:%02llu order %d row %d",
           static_cast<unsigned long long>(seconds / 60),
           static_cast<unsigned long long>(seconds % 60), RecordWord(launcher::kSyncOrder),
           RecordWord(launcher::kSyncRow));
  return parts_started ? kPartTitles[size_t(parts_started - 1)] + " " + text : text;
}

void ShowPlace(const machine::LoggedKey& key) {
  const uint64_t now = machine::Now();
  if (!machine::Shown() || !cue_seen || (titled && now - titled_at < kTitleEveryTicks)) return;
  titled = true;
  titled_at = now;
  machine::SetWindowPlace(Place(now - key.when));
}

// The part a jump goes to; 0 for none (no next part after the last).
int JumpTarget(machine::WindowJump jump) {
  switch (jump) {
    case machine::WindowJump::kNextPart:
      return parts_started < kParts ? parts_started + 1 : 0;
    case machine::WindowJump::kPreviousPart:
      if (parts_started > 1 && machine::Now() - part_started_at < kPreviousWithinTicks)
        return parts_started - 1;
      return parts_started ? parts_started : 1;
    case machine::WindowJump::kFirstPart:
      return 1;
    case machine::WindowJump::kNone:
      break;
  }
  return 0;
}

void Jump(const machine::LoggedKey& key, bool replay) {
  const machine::WindowJump jump = machine::TakeWindowJump();
  // At the prompt (no card chosen yet) and before the run is shown, the keys do nothing.
  if (jump == machine::WindowJump::kNone || restarting || !machine::Shown() || !cue_seen) return;
  const int part = JumpTarget(jump);
  if (!part) return;
  restarting = true;
  // A replay answers the prompt from its own key log.
  machine::RestartAt("part:" + std::to_string(part), replay ? "" : std::string(1, char(key.key)));
  platform::host::EndRunSoon();
}

bool replay = false;

void WatchPlace() {
  const machine::LoggedKey key = machine::FirstKeyTaken();
  if (!key.key && !replay) return;  // the prompt has no answer yet
  WatchParts();
  ShowPlace(key);
  Jump(key, replay);
}

}  // namespace

void StartWindowPlace() {
  replay = !machine::Setting("VPC_REPLAY").empty();
  machine::AddPollHook(WatchPlace);
}

}  // namespace host_launch
