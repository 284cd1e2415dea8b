#pragma once
// What a run ends with once the screen is the terminal's again: where a recording of the sound
// went, and in a paced run, whether the host kept up with the machine. VPC_RUN_STATS=FILE also writes the run's
// timing figures as "name value" lines (tests/bench/live_run.sh).
#include <cstdint>
#include <string>
#include <vector>

#include "machine/front/sound_figures.h"

namespace machine {

struct RunFigures {
  // Machine time and host time since boot (paced: since pacing began).
  double machine_seconds = 0;
  double wall_seconds = 0;
  uint64_t interrupts_due = 0;         // timer edges that machine time has passed
  uint64_t interrupts_delivered = 0;   // handlers entered for them
  uint64_t interrupts_programmed = 0;  // of those, at a rate a program set (the music's)
  uint64_t interrupts_lost = 0;
  // Pacing: how often the machine was ahead and slept, how far it fell behind the host at worst,
  // how long it was more than a frame behind, and how often it fell so far behind (a stopped
  // process) that pacing began anew, giving up that much host time.
  uint64_t pace_sleeps = 0;
  double behind_worst_ms = 0;
  double behind_seconds = 0;
  uint64_t pacing_restarts = 0;
  double restarted_seconds = 0;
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
