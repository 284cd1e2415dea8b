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
  auto line = [out](const char* name, double value) { fprintf(out, "%s %.6g\n", name, value); };
  fprintf(out, "machine_seconds %.6f\nwall_seconds %.6f\n", f.machine_seconds, f.wall_seconds);
  line("interrupts_due", double(f.interrupts_due));
  line("interrupts_delivered", double(f.interrupts_delivered));
  line("interrupts_programmed", double(f.interrupts_programmed));
  line("interrupts_lost", double(f.interrupts_lost));
  line("pace_sleeps", double(f.pace_sleeps));
  line("behind_worst_ms", f.behind_worst_ms);
  line("behind_seconds", f.behind_seconds);
  line("pacing_restarts", double(f.pacing_restarts));
  line("restarted_seconds", f.restarted_seconds);
  line("hand_overs", double(f.hand_overs));
  line("hand_over_median_us", f.hand_over_median_us);
  line("hand_over_p99_us", f.hand_over_p99_us);
  line("hand_over_worst_us", f.hand_over_worst_us);
  line("sound_underruns", double(f.sound.underruns));
  line("sound_silent_frames", double(f.sound.silent_frames));
  line("sound_dropped_frames", double(f.sound.dropped_frames));
  line("sound_rate_factor", f.sound.rate_factor);
  line("device_deviation_ppm", f.sound.device_deviation_ppm);
  line("device_held", f.sound.device_held ? 1 : 0);
  line("card_frames_lost", double(f.sound.card_frames_lost));
  line("card_used", f.card_used ? 1 : 0);
  fclose(out);
}

}  // namespace

RunFigures CurrentRunFigures() {
  const MachineState& st = State();
  const Pacing& p = st.pacing;
  RunFigures f;
  const uint64_t start = p.started ? p.epoch_ticks : 0;
  f.machine_seconds = double(Now() - start) / double(kPitHz);
  if (p.started) f.wall_seconds = double(MonotonicNs() - p.epoch_ns + p.restarted_ns) / 1e9;
  f.interrupts_due = st.timer_interrupts;
  f.interrupts_delivered = st.timer_interrupts_delivered;
  f.interrupts_programmed = st.timer_interrupts_programmed;
  f.interrupts_lost = st.timer_interrupts_lost;
  f.pace_sleeps = p.sleeps;
  f.behind_worst_ms = double(p.worst_behind_ns) / 1e6;
  f.behind_seconds = double(p.behind_ticks) / double(kPitHz);
  f.pacing_restarts = p.restarts;
  f.restarted_seconds = double(p.restarted_ns) / 1e9;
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
  if (!Paced()) return lines;
  RunFigures f = CurrentRunFigures();
  char line[240];
  if (f.interrupts_lost) {
    snprintf(line, sizeof line,
             "%llu timer interrupts were lost: the music fell behind by as many "
             "milliseconds",
             (unsigned long long)f.interrupts_lost);
    lines.push_back(line);
  }
  // Machine time never waits for the host: a slow host only delays what the person sees and hears.
  if (f.behind_seconds > 0) {
    snprintf(line, sizeof line,
             "the host was busy: the demo fell up to %.0f ms behind (%.1f s of it more than a "
             "frame behind) and caught up; the music and pictures themselves are unchanged",
             f.behind_worst_ms, f.behind_seconds);
    lines.push_back(line);
  }
  if (f.pacing_restarts) {
    snprintf(line, sizeof line,
             "the run was held up %llu times (%.1f s in all): it went on from where it stopped",
             (unsigned long long)f.pacing_restarts, f.restarted_seconds);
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
