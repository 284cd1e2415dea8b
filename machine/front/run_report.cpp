#include "machine/front/run_report.h"

#include <cstdio>
#include <cstdlib>

#include "machine/front/sound_output.h"
#include "machine/gus_card.h"
#include "machine/front/video_output.h"
#include "machine/machine.h"
#include "machine/run_settings.h"

namespace machine {
namespace {

// The hand-over time below which `share` of all hand-overs fall, in microseconds.
double HandOverQuantile(const HandOverStats& stats, double share) {
  if (!stats.count) return 0;
  uint64_t wanted = uint64_t(double(stats.count) * share);
  uint64_t seen = 0;
  for (int micros = 0; micros < kHandOverBuckets; ++micros) {
    seen += stats.micros[micros];
    if (seen > wanted) return micros;
  }
  return kHandOverBuckets;
}

void WriteStatsFile(const RunFigures& f) {
  const std::string path_setting = Setting("VPC_RUN_STATS");
  const char* path = path_setting.c_str();
  if (!*path) return;
  FILE* out = fopen(path, "w");
  if (!out) {
    Report(std::string("cannot write ") + path);
    return;
  }
  fprintf(
      out,
      "machine_seconds %.6f\nwall_seconds %.6f\ninterrupts_due %llu\ninterrupts_delivered %llu\n"
      "interrupts_programmed %llu\n"
      "interrupts_late %llu\ninterrupts_owed %llu\ninterrupts_lost %llu\nhand_overs %llu\n"
      "hand_over_median_us %.0f\nhand_over_p99_us %.0f\nhand_over_worst_us %.1f\n"
      "sound_underruns %llu\nsound_silent_frames %llu\nsound_dropped_frames %llu\n"
      "sound_rate_factor %.6f\ndevice_deviation_ppm %.0f\ndevice_held %d\ncard_frames_lost %llu\n"
      "card_used %d\n",
      f.machine_seconds, f.wall_seconds, (unsigned long long)f.interrupts_due,
      (unsigned long long)f.interrupts_delivered, (unsigned long long)f.interrupts_programmed,
      (unsigned long long)f.interrupts_late, (unsigned long long)f.interrupts_owed,
      (unsigned long long)f.interrupts_lost, (unsigned long long)f.hand_overs,
      f.hand_over_median_us, f.hand_over_p99_us, f.hand_over_worst_us,
      (unsigned long long)f.sound.underruns, (unsigned long long)f.sound.silent_frames,
      (unsigned long long)f.sound.dropped_frames, f.sound.rate_factor,
      f.sound.device_deviation_ppm, f.sound.device_held ? 1 : 0,
      (unsigned long long)f.sound.card_frames_lost,
      f.card_used ? 1 : 0);
  fclose(out);
}

}  // namespace

RunFigures CurrentRunFigures() {
  const MachineState& st = State();
  RunFigures f;
  if (st.clock_mode == ClockMode::kLive && st.last_delivered_ns) {
    // Up to the latest interrupt: what the end of the run takes after it does not count.
    f.machine_seconds = double(st.last_delivered_edge - st.live_epoch_ticks) / double(kPitHz);
    f.wall_seconds = double(st.last_delivered_ns - st.live_epoch_ns) / 1e9;
  } else {
    f.machine_seconds = double(Now() - st.live_epoch_ticks) / double(kPitHz);
    f.wall_seconds = double(MonotonicNs() - st.live_epoch_ns) / 1e9;
  }
  f.interrupts_due = st.timer_interrupts;
  f.interrupts_delivered = st.timer_interrupts_delivered;
  f.interrupts_programmed = st.timer_interrupts_programmed;
  f.interrupts_late = st.timer_interrupts_late;
  f.interrupts_owed = st.timer_interrupts_owed + st.irq0_requested;
  f.interrupts_lost = st.timer_interrupts_lost;
  f.hand_overs = st.hand_over.count;
  f.hand_over_median_us = HandOverQuantile(st.hand_over, 0.5);
  f.hand_over_p99_us = HandOverQuantile(st.hand_over, 0.99);
  f.hand_over_worst_us = double(st.hand_over.worst_ns) / 1000;
  f.sound = CurrentSoundFigures();
  f.card_used = GusFirstUseFrame() != kGusNeverUsed;
  return f;
}

std::vector<std::string> RunReportLines() {
  std::vector<std::string> lines;
  if (std::string sound = SoundSummary(); !sound.empty()) lines.push_back(sound);
  if (std::string video = VideoSummary(); !video.empty()) lines.push_back(video);
  if (State().clock_mode != ClockMode::kLive) return lines;
  RunFigures f = CurrentRunFigures();
  char line[240];
  if (f.interrupts_lost) {
    snprintf(line, sizeof line,
             "%llu timer interrupts were lost: the music fell behind by as many "
             "milliseconds",
             (unsigned long long)f.interrupts_lost);
    lines.push_back(line);
  }
  if (f.interrupts_late) {
    snprintf(line, sizeof line,
             "the host was busy: %llu of %llu timer interrupts came late (none lost; the music "
             "caught up)",
             (unsigned long long)f.interrupts_late, (unsigned long long)f.interrupts_due);
    lines.push_back(line);
  }
  if (f.sound.underruns) {
    snprintf(line, sizeof line,
             "the audio device ran dry %llu times (%.0f ms of silence in all)",
             (unsigned long long)f.sound.underruns,
             f.sound.silent_frames * 1000.0 / kSoundDeviceRate);
    lines.push_back(line);
  }
  return lines;
}

void PrintRunReport() {
  for (const std::string& line : RunReportLines()) Report(line);
  WriteStatsFile(CurrentRunFigures());
}

}  // namespace machine
