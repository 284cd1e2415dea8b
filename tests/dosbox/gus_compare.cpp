// Compares a recording of a module played by the dos build on DOSBox's GUS with the host build's
// rendering of the same module, and both with a reference model of GUS mixing fed with the
// player's own port writes:
//   gus_compare DOSBOX.WAV HOST.WAV MODULE.mod [--trace TRACE] [--max-cents C] [--max-db D]
//               [--min-correlation R] [--min-model-correlation M]
// The host rendering starts with the song; the DOSBox recording starts earlier (the capture begins
// before the launcher) and ends where the launcher stopped the music. Prints
//   pitch:  the shift in cents that lines up the two long-term spectra best (host against DOSBox)
//   level:  the host's RMS level against DOSBox's over the common stretch, in dB, and per side
//   timing: how far the host drifts against DOSBox over the common stretch, in ms
//   correlation: 2-second segments, each aligned on its own (within 20 ms), compared by their
//           loudness in 20 ms windows (Pearson correlation of the RMS values); the mean over the
//           segments with sound, and the worst
//   voices: the same per number of channels sounding in a segment (from the module's own song)
// and each segment on a line of its own. With TRACE (modtrace --with-load of the module: the
// player's port writes, the sample upload included), the model (tests/dosbox/gus_model.h) renders
// the song twice, as DOSBox 0.74 mixes and as the card is documented, and three lines give the
// mean segment correlation of each pair:
//   correlation DOSBox capture vs our render
//   correlation DOSBox capture vs DOSBox-rounding model
//   correlation card model (exact steps, card volume curve) vs our render
// With limits given, exits 1 when one is not met (the model limit holds for both model lines).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dosbox/audio_analysis.h"
#include "tests/dosbox/file_bytes.h"
#include "tests/dosbox/gus_model.h"
#include "tools/modfile/mod_reader.h"
#include "tools/modfile/song_walk.h"

namespace {

using audio_analysis::Correlation;
using audio_analysis::Recording;

constexpr double kSegmentSeconds = 2.0;
constexpr double kWindowSeconds = 0.020;
constexpr int kStepsPerSecond = 4000;    // envelope resolution for the alignment
constexpr double kSegmentSlack = 0.020;  // how far a segment may move to line up
constexpr double kSilentRms = 30.0;      // below this (of 32768) a window holds no music
constexpr double kOnsetSlack = 0.5;      // how far the song may lie from where sound begins
constexpr audio_analysis::SpectrumGrid kPitchGrid = {32768, 100, 6000, 1};

// A recording with the DC a line output would not pass taken out.
Recording ReadLineOutput(const char* path) {
  Recording r = audio_analysis::ReadWav(path);
  for (std::vector<float>* x : {&r.left, &r.right, &r.mono}) audio_analysis::BlockDc(*x, r.rate);
  return r;
}

// A model's stereo frames as a recording.
Recording FromFrames(const std::vector<int16_t>& frames, int rate) {
  Recording r;
  r.rate = rate;
  for (size_t i = 0; i + 1 < frames.size(); i += 2) {
    r.left.push_back(frames[i]);
    r.right.push_back(frames[i + 1]);
    r.mono.push_back(0.5f * (float(frames[i]) + float(frames[i + 1])));
  }
  for (std::vector<float>* x : {&r.left, &r.right, &r.mono}) audio_analysis::BlockDc(*x, r.rate);
  return r;
}

// Running sums of squares, so that any stretch's RMS takes two look-ups.
std::vector<double> SquareSums(const std::vector<float>& x) {
  std::vector<double> sums(x.size() + 1, 0.0);
  for (size_t i = 0; i < x.size(); ++i) sums[i + 1] = sums[i] + double(x[i]) * x[i];
  return sums;
}

double Rms(const std::vector<double>& sums, size_t from, size_t to) {
  return std::sqrt(std::max(0.0, sums[to] - sums[from]) / double(to - from));
}

// RMS of windows of `size` frames, one every `step` frames.
std::vector<double> Envelope(const std::vector<double>& sums, size_t size, size_t step) {
  std::vector<double> e;
  for (size_t at = 0; at + size < sums.size(); at += step) e.push_back(Rms(sums, at, at + size));
  return e;
}

// The first envelope step with sound.
size_t Onset(const std::vector<double>& envelope) {
  size_t i = 0;
  while (i < envelope.size() && envelope[i] < kSilentRms) ++i;
  if (i == envelope.size()) throw std::runtime_error("a recording is silent");
  return i;
}

// The lag (in envelope steps, from `low` to `high`) at which `moving` lines up best with `fixed`
// from `at` on, over `n` steps.
long BestLag(const std::vector<double>& fixed, size_t at, const std::vector<double>& moving,
             size_t n, long low, long high, double* best_correlation = nullptr) {
  long best = low;
  double best_c = -2;
  for (long lag = low; lag <= high; ++lag) {
    const long from = long(at) + lag;
    if (from < 0 || size_t(from) + n > moving.size() || at + n > fixed.size()) continue;
    const double c = Correlation(&fixed[at], &moving[from], n);
    if (c > best_c) best_c = c, best = lag;
  }
  if (best_correlation) *best_correlation = best_c;
  return best;
}

// The shift in cents (host against DOSBox, positive = host higher) that lines up the spectra.
double PitchShift(const std::vector<double>& dosbox, const std::vector<double>& host) {
  constexpr int kRange = 100;
  std::vector<double> c(2 * kRange + 1);
  for (int s = -kRange; s <= kRange; ++s) {
    const size_t n = dosbox.size() - kRange * 2;
    c[s + kRange] = Correlation(&dosbox[kRange], &host[kRange + s], n);
  }
  const int best = int(std::max_element(c.begin(), c.end()) - c.begin());
  double shift = best - kRange;
  if (best > 0 && best < 2 * kRange) {  // the peak between the grid points
    const double a = c[best - 1], b = c[best], d = c[best + 1];
    const double denominator = a - 2 * b + d;
    if (denominator < 0) shift += 0.5 * (a - d) / denominator;
  }
  return shift;
}

double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

double Db(double ratio) {
  return 20 * std::log10(ratio);
}

// Channels sounding per segment: those playing a note at some time within it. A note lasts until
// the next note of its channel, a volume of 0 set there, or (unlooped) the end of its sample at
// the note's period (PAL clock).
std::vector<int> VoicesPerSegment(const modfile::Module& module, size_t segments,
                                  double segment_seconds) {
  const modfile::SongWalk walk = modfile::WalkSong(module);
  const int channels = module.Channels();
  std::vector<std::vector<bool>> sounding(segments, std::vector<bool>(channels, false));
  auto mark = [&](int channel, double from, double to) {
    for (size_t s = 0; s < segments; ++s) {
      if (from < (s + 1) * segment_seconds && to > s * segment_seconds) sounding[s][channel] = true;
    }
  };
  for (int c = 0; c < channels; ++c) {
    int sample = 0;
    double start = -1, end = -1;
    for (const modfile::RowVisit& row : walk.rows) {
      const modfile::Cell& cell = module.patterns[module.orders[row.order]].At(row.row, c);
      if (cell.sample != 0) sample = cell.sample;
      const bool silenced = cell.effect == 0xC && cell.param == 0;
      if (cell.period == 0 && !silenced) continue;
      if (start >= 0) mark(c, start, std::min(end, row.start));
      start = -1;
      if (silenced || cell.period == 0 || sample == 0) continue;
      const modfile::Sample& played = module.samples[sample - 1];
      if (played.data.empty()) continue;
      start = row.start;
      end = played.loop_length > 2 ? 1e9 : row.start + played.data.size() * cell.period / 3546895.0;
    }
    if (start >= 0) mark(c, start, end);
  }
  std::vector<int> voices(segments);
  for (size_t s = 0; s < segments; ++s) {
    voices[s] = int(std::count(sounding[s].begin(), sounding[s].end(), true));
  }
  return voices;
}

// Two recordings of the same song, lined up: `early` starts before the song (or with it), `song`
// starts with it. `offset` is where the song begins in `early`; `end` the length of the common
// stretch in whole segments.
class Pair {
 public:
  Pair(const Recording& early, const Recording& song)
      : early_(early),
        song_(song),
        rate_(early.rate),
        step_(size_t(early.rate / kStepsPerSecond)),
        window_(size_t(early.rate * kWindowSeconds)),
        early_sums_(SquareSums(early.mono)),
        song_sums_(SquareSums(song.mono)),
        early_envelope_(Envelope(early_sums_, window_, step_)),
        song_envelope_(Envelope(song_sums_, window_, step_)) {
    if (early.rate != song.rate) throw std::runtime_error("the recordings have different rates");
    FindTheSongStart();
    FindTheCommonStretch();
  }

  size_t offset() const { return offset_; }
  size_t end() const { return end_; }
  size_t segments() const { return segments_; }
  double start_match() const { return start_match_; }
  double StepSeconds() const { return double(step_) / rate_; }

  struct Segment {
    double at_seconds;
    long lag_steps;  // how much later than the song start the segment lines up in `early`
    double correlation, db;
  };
  // The segments with sound, each lined up on its own; their loudness in 20 ms windows.
  std::vector<Segment> Segments() const {
    std::vector<Segment> found;
    const size_t per_segment = StepsPerSegment(), segment = per_segment * step_;
    for (size_t s = 0; s < segments_; ++s) {
      const size_t at = s * per_segment;
      const long lag =
          BestLag(song_envelope_, at, early_envelope_, per_segment,
                  offset_steps_ - Steps(kSegmentSlack), offset_steps_ + Steps(kSegmentSlack));
      const size_t song_from = at * step_;
      const size_t early_from = size_t(long(at) + lag) * step_;
      if (early_from + segment >= early_sums_.size()) break;
      const double loud = Rms(early_sums_, early_from, early_from + segment);
      if (loud < kSilentRms) {
        found.push_back({double(song_from) / rate_, lag, -2, 0});  // no sound: left out
        continue;
      }
      std::vector<double> a, b;
      for (size_t w = 0; w + window_ <= segment; w += window_) {
        a.push_back(Rms(early_sums_, early_from + w, early_from + w + window_));
        b.push_back(Rms(song_sums_, song_from + w, song_from + w + window_));
      }
      found.push_back({double(song_from) / rate_, lag - offset_steps_,
                       Correlation(a.data(), b.data(), a.size()),
                       Db(Rms(song_sums_, song_from, song_from + segment) / loud)});
    }
    return found;
  }

  // The mean correlation of the segments with sound, and the worst of them.
  struct Means {
    double all, worst, all_but_worst;
  };
  Means MeanCorrelation() const {
    double sum = 0, worst = 2;
    int count = 0;
    for (const Segment& s : Segments()) {
      if (s.correlation < -1) continue;
      sum += s.correlation;
      worst = std::min(worst, s.correlation);
      ++count;
    }
    if (count == 0) throw std::runtime_error("no segment with sound");
    return {sum / count, worst, count > 1 ? (sum - worst) / (count - 1) : sum};
  }

  // The song's pitch against the early recording's, in cents.
  double Cents() const {
    return PitchShift(
        audio_analysis::LogSpectrum(early_.mono, offset_, offset_ + end_, rate_, kPitchGrid),
        audio_analysis::LogSpectrum(song_.mono, 0, end_, rate_, kPitchGrid));
  }
  // The song's level against the early recording's over the common stretch, in dB.
  double Level(const std::vector<float> Recording::*side) const {
    return Db(Rms(song_.*side, 0, end_) / Rms(early_.*side, offset_, offset_ + end_));
  }

 private:
  long Steps(double seconds) const { return long(seconds / StepSeconds()); }
  size_t StepsPerSegment() const { return size_t(Steps(kSegmentSeconds)); }

  // The song's first seconds lined up against the early recording. Songs repeat themselves, so
  // the search stays near where the sound begins in each.
  void FindTheSongStart() {
    const size_t probe = std::min<size_t>(song_envelope_.size(), size_t(Steps(6.0)));
    const long onset = long(Onset(early_envelope_)) - long(Onset(song_envelope_));
    offset_steps_ =
        BestLag(song_envelope_, 0, early_envelope_, probe, std::max(0L, onset - Steps(kOnsetSlack)),
                onset + Steps(kOnsetSlack), &start_match_);
    offset_ = size_t(offset_steps_) * step_;
  }

  // The common stretch ends where the early recording falls silent for good (the launcher stops
  // the music) or either recording ends, less the last half second, in whole segments.
  void FindTheCommonStretch() {
    size_t end = std::min(early_.mono.size() - offset_, song_.mono.size());
    while (end > window_ && Rms(early_sums_, offset_ + end - window_, offset_ + end) < kSilentRms)
      end -= window_;
    end = end > size_t(rate_ / 2) ? end - size_t(rate_ / 2) : 0;
    const size_t segment = StepsPerSegment() * step_;
    segments_ = end / segment;
    if (segments_ < 2) throw std::runtime_error("less than two segments of music in common");
    end_ = segments_ * segment;
  }

  const Recording& early_;
  const Recording& song_;
  int rate_;
  size_t step_, window_;
  std::vector<double> early_sums_, song_sums_, early_envelope_, song_envelope_;
  long offset_steps_ = 0;
  size_t offset_ = 0, end_ = 0, segments_ = 0;
  double start_match_ = 0;
};

struct Limits {
  double cents = -1, db = -1, correlation = -1, model_correlation = -1;
};

struct Options {
  const char* dosbox = nullptr;
  const char* host = nullptr;
  const char* module = nullptr;
  const char* trace = nullptr;
  Limits limits;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  o.dosbox = argv[1];
  o.host = argv[2];
  o.module = argv[3];
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--trace") {
      o.trace = argv[i + 1];
      continue;
    }
    const double value = std::atof(argv[i + 1]);
    if (option == "--max-cents")
      o.limits.cents = value;
    else if (option == "--max-db")
      o.limits.db = value;
    else if (option == "--min-correlation")
      o.limits.correlation = value;
    else if (option == "--min-model-correlation")
      o.limits.model_correlation = value;
    else
      throw std::runtime_error("unknown option " + option);
  }
  return o;
}

// The DOSBox recording against the host's: pitch, level, every segment, the tally by voices.
// Returns the mean correlation and the pitch and level through the pointers.
double CompareWithDosBox(const Pair& pair, const Recording& host, const modfile::Module& module,
                         double* cents, double* level) {
  const int rate = host.rate;
  std::printf("common stretch: %.1f s from %.3f s into the DOSBox recording (start match %.3f)\n",
              double(pair.end()) / rate, double(pair.offset()) / rate, pair.start_match());
  *cents = pair.Cents();
  *level = pair.Level(&Recording::mono);
  std::printf("pitch: %+.1f cents\n", *cents);
  std::printf("level: %+.2f dB (left %+.2f, right %+.2f)\n", *level, pair.Level(&Recording::left),
              pair.Level(&Recording::right));

  const std::vector<int> voices = VoicesPerSegment(module, pair.segments(), kSegmentSeconds);
  struct Tally {
    int segments = 0;
    double correlation = 0, level = 0;
  };
  std::map<int, Tally> by_voices;
  Tally all;
  double worst = 1;
  long first_lag = 0, last_lag = 0;
  const std::vector<Pair::Segment> segments = pair.Segments();
  for (size_t s = 0; s < segments.size(); ++s) {
    const Pair::Segment& segment = segments[s];
    if (segment.correlation < -1) continue;
    std::printf(
        "segment at %4.1f s: %d voices, DOSBox %+.2f ms later, correlation %.3f, %+.2f dB\n",
        segment.at_seconds, voices[s], double(segment.lag_steps) * pair.StepSeconds() * 1000,
        segment.correlation, segment.db);
    if (all.segments == 0) first_lag = segment.lag_steps;
    last_lag = segment.lag_steps;
    worst = std::min(worst, segment.correlation);
    for (Tally* t : {&all, &by_voices[voices[s]]}) {
      t->segments += 1;
      t->correlation += segment.correlation;
      t->level += segment.db;
    }
  }
  if (all.segments == 0) throw std::runtime_error("no segment with sound");
  const double correlation = all.correlation / all.segments;
  std::printf("timing: the host drifts %+.1f ms against DOSBox over the common stretch\n",
              double(last_lag - first_lag) * pair.StepSeconds() * 1000);
  std::printf("correlation: %.3f mean over %d segments, worst %.3f\n", correlation, all.segments,
              worst);
  for (const auto& [count, t] : by_voices) {
    std::printf("voices %d: %d segments, correlation %.3f, level %+.2f dB\n", count, t.segments,
                t.correlation / t.segments, t.level / t.segments);
  }
  return correlation;
}

bool Check(bool met, const char* what, double limit) {
  if (!met) std::printf(what, limit);
  return met;
}

// The DOSBox-rounding model rendered from the player's port writes, at the phase of DOSBox's mixer
// ticks that matches the capture best. Where DOSBox's milliseconds fell against the player's timer
// depends on the moment the launcher set the timer: phases 0.1 ms apart, then 0.02 ms apart around
// the best. The phases are judged, and the bound holds, without the worst segment: on a busy host
// DOSBox's mixer, running behind, can put a few milliseconds of its recording out of step (seen:
// 40 ms of one SECTOR.MOD run at 0.94, the rest sample for sample the model's), which no trace of
// the player holds.
Pair::Means CompareWithDosBoxModel(const char* trace, const Recording& dosbox, double seconds,
                                   double* best_phase) {
  Pair::Means best{-1, -1, -1};
  auto try_phase = [&](double phase) {
    phase -= std::floor(phase);
    const Recording model =
        FromFrames(gus_model::RenderTrace(trace, gus_model::Form::kDosBox, seconds, phase),
                   gus_model::kOutputRate);
    const Pair::Means c = Pair(dosbox, model).MeanCorrelation();
    if (c.all_but_worst > best.all_but_worst) best = c, *best_phase = phase;
  };
  for (int tenth = 0; tenth < 10; ++tenth) try_phase(tenth / 10.0);
  const double coarse = *best_phase;
  for (int step = -4; step <= 4; ++step)
    if (step != 0) try_phase(coarse + step / 50.0);
  return best;
}

// The two model lines; false when a model correlation is below `limit` (none when negative).
bool CompareModels(const char* trace, const Recording& dosbox, const Recording& host,
                   double limit) {
  const double seconds = double(host.mono.size()) / host.rate;
  double phase = 0;
  const Pair::Means capture_model = CompareWithDosBoxModel(trace, dosbox, seconds, &phase);
  const Recording card_model = FromFrames(
      gus_model::RenderTrace(trace, gus_model::Form::kCard, seconds), gus_model::kOutputRate);
  // The model starts with the player's first interrupt, our render a little later, with the song.
  const double model_render = Pair(card_model, host).MeanCorrelation().all;
  std::printf(
      "correlation DOSBox capture vs DOSBox-rounding model: %.3f (the segments but the worst; "
      "all %.3f, worst %.3f; mixer ticks %.2f ms after the timer's)\n",
      capture_model.all_but_worst, capture_model.all, capture_model.worst, phase);
  std::printf("correlation card model (exact steps, card volume curve) vs our render: %.3f\n",
              model_render);
  if (limit < 0) return true;
  bool ok = Check(capture_model.all_but_worst >= limit,
                  "FAIL: capture vs DOSBox model below %.3f\n", limit);
  ok &= Check(model_render >= limit, "FAIL: card model vs our render below %.3f\n", limit);
  return ok;
}

int Run(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: gus_compare DOSBOX.WAV HOST.WAV MODULE.mod [--trace TRACE] "
                 "[--max-cents C] [--max-db D] [--min-correlation R] "
                 "[--min-model-correlation M]\n");
    return 2;
  }
  const Options o = ParseOptions(argc, argv);
  const Recording dosbox = ReadLineOutput(o.dosbox);
  const Recording host = ReadLineOutput(o.host);
  const modfile::Module module = modfile::ReadMod(ReadFile(o.module));
  const Pair pair(dosbox, host);
  double cents = 0, level = 0;
  const double correlation = CompareWithDosBox(pair, host, module, &cents, &level);

  const Limits& limits = o.limits;
  bool ok = true;
  std::printf("correlation DOSBox capture vs our render: %.3f\n", correlation);
  if (o.trace) {
    ok &= CompareModels(o.trace, dosbox, host, limits.model_correlation);
  } else if (limits.model_correlation >= 0) {
    throw std::runtime_error("--min-model-correlation needs --trace");
  }
  if (limits.cents >= 0)
    ok &= Check(std::fabs(cents) <= limits.cents, "FAIL: pitch off by more than %.1f cents\n",
                limits.cents);
  if (limits.db >= 0)
    ok &= Check(std::fabs(level) <= limits.db, "FAIL: level off by more than %.2f dB\n", limits.db);
  if (limits.correlation >= 0)
    ok &= Check(correlation >= limits.correlation, "FAIL: correlation below %.3f\n",
                limits.correlation);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gus_compare: %s\n", e.what());
    return 2;
  }
}
