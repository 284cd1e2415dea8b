#pragma once
// What a run ends with once the screen is the terminal's again: where a recording of the sound
// went, and on the live clock, whether the host kept up. VPC_RUN_STATS=FILE also writes the run's
// timing figures as "name value" lines (tests/bench/live_run.sh).
#include <cstdint>
#include <string>
#include <vector>

#include "machine/front/sound_figures.h"

namespace machine {

struct RunFigures {
  // Machine time and host time since boot; on the live clock, up to the latest timer interrupt
  // delivered (its edge, and when it came).
  double machine_seconds = 0;
  double wall_seconds = 0;
  uint64_t interrupts_due = 0;         // timer edges that machine time has passed
  uint64_t interrupts_delivered = 0;   // handlers entered for them
  uint64_t interrupts_programmed = 0;  // of those, at a rate a program set (the music's)
  uint64_t interrupts_late = 0;        // given late because the host was busy
  uint64_t interrupts_owed = 0;        // still to be given when the run ended
  uint64_t interrupts_lost = 0;
  uint64_t hand_overs = 0;
  double hand_over_median_us = 0, hand_over_p99_us = 0, hand_over_worst_us = 0;
  SoundFigures sound;
  bool card_used = false;  // a program reached the sound card (a prompt refused: none did)
};
RunFigures CurrentRunFigures();

// The report's lines (without the "virtual PC: " prefix).
std::vector<std::string> RunReportLines();
// Prints them to standard error, and writes VPC_RUN_STATS. Called by the first program at its end.
void PrintRunReport();

}  // namespace machine
