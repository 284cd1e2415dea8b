// Compares a recording of a module played by the dos build on DOSBox's GUS with the host build's
// rendering of the same module:
//   gus_compare DOSBOX.WAV HOST.WAV MODULE.mod [--max-cents C] [--max-db D] [--min-correlation R]
// The host rendering starts with the song; the DOSBox recording starts earlier (the capture begins
// before the launcher) and ends where the launcher stopped the music. Prints
//   pitch:  the shift in cents that lines up the two long-term spectra best (host against DOSBox)
//   level:  the host's RMS level against DOSBox's over the common stretch, in dB, and per side
//   timing: how far the host drifts against DOSBox over the common stretch, in ms
//   correlation: 2-second segments, each aligned on its own (within 20 ms), compared by their
//           loudness in 20 ms windows (Pearson correlation of the RMS values); the mean over the
//           segments with sound, and the worst
//   voices: the same per number of channels sounding in a segment (from the module's own song)
// and each segment on a line of its own; with limits given, exits 1 when one is not met.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dos/file_bytes.h"
#include "tools/modfile/mod_reader.h"
#include "tools/modfile/song_walk.h"

namespace {

constexpr double kSegmentSeconds = 2.0;
constexpr double kWindowSeconds = 0.020;
constexpr int kStepsPerSecond = 4000;    // envelope resolution for the alignment
constexpr double kSegmentSlack = 0.020;  // how far a segment may move to line up
constexpr double kSilentRms = 30.0;      // below this (of 32768) a window holds no music
constexpr double kOnsetSlack = 0.5;      // how far the song may lie from where sound begins

struct Recording {
  int rate = 0;
  std::vector<float> left, right, mono;
};

// A line output passes no DC: a one-pole high-pass at 5 Hz takes out what stopped voices hold (the
// card keeps playing the sample at a stopped voice's position; DOSBox silences such a voice).
void BlockDc(std::vector<float>& x, int rate) {
  const double pole = 1 - 2 * M_PI * 5 / rate;
  double previous_in = x.empty() ? 0 : x[0], previous_out = 0;
  for (float& v : x) {
    const double out = v - previous_in + pole * previous_out;
    previous_in = v;
    previous_out = out;
    v = float(out);
  }
}

Recording ReadWav(const char* path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
      std::memcmp(bytes.data() + 8, "WAVE", 4))
    throw std::runtime_error(std::string(path) + ": not a WAV file");
  Recording r;
  int channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Le32(&bytes[at + 4]);
    const uint8_t* body = &bytes[at + 8];
    const size_t available = std::min<size_t>(size, bytes.size() - at - 8);
    if (!std::memcmp(&bytes[at], "fmt ", 4)) {
      channels = Le16(body + 2);
      r.rate = int(Le32(body + 4));
      bits = Le16(body + 14);
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      if (bits != 16 || channels != 2)
        throw std::runtime_error(std::string(path) + ": not 16-bit stereo");
      for (size_t i = 0; i + 4 <= available; i += 4) {
        const float l = int16_t(Le16(body + i)), rr = int16_t(Le16(body + i + 2));
        r.left.push_back(l);
        r.right.push_back(rr);
        r.mono.push_back(0.5f * (l + rr));
      }
    }
    at += 8 + size + (size & 1);
  }
  if (!r.rate || r.mono.empty()) throw std::runtime_error(std::string(path) + ": no audio");
  for (std::vector<float>* x : {&r.left, &r.right, &r.mono}) BlockDc(*x, r.rate);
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

double Correlation(const double* a, const double* b, size_t n) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i] / n, mb += b[i] / n;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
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

// Long-term power spectrum on a grid of one-cent steps from 100 Hz to 6 kHz: log(1 + p / mean).
std::vector<double> LogSpectrum(const std::vector<float>& x, size_t from, size_t to, int rate) {
  constexpr int kSize = 32768;
  std::vector<double> power(kSize / 2 + 1, 0.0);
  std::vector<std::complex<double>> f(kSize);
  for (size_t start = from; start + kSize <= to; start += kSize / 2) {
    for (int i = 0; i < kSize; ++i) {
      f[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / kSize));
    }
    for (int i = 1, j = 0; i < kSize; ++i) {
      int bit = kSize >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(f[i], f[j]);
    }
    for (int length = 2; length <= kSize; length <<= 1) {
      const std::complex<double> step = std::polar(1.0, -2 * M_PI / length);
      for (int i = 0; i < kSize; i += length) {
        std::complex<double> w = 1;
        for (int k = 0; k < length / 2; ++k, w *= step) {
          const std::complex<double> a = f[i + k], b = f[i + k + length / 2] * w;
          f[i + k] = a + b;
          f[i + k + length / 2] = a - b;
        }
      }
    }
    for (int k = 0; k <= kSize / 2; ++k) power[k] += std::norm(f[k]);
  }
  std::vector<double> grid;
  for (double hz = 100; hz < 6000; hz *= std::pow(2.0, 1 / 1200.0)) {
    const double bin = hz * kSize / rate;
    const int k = int(bin);
    const double t = bin - k;
    grid.push_back(power[k] * (1 - t) + power[k + 1] * t);
  }
  double mean = 0;
  for (double g : grid) mean += g / grid.size();
  for (double& g : grid) g = std::log(1 + g / (mean > 0 ? mean : 1));
  return grid;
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

struct Limits {
  double cents = -1, db = -1, correlation = -1;
};

int Run(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: gus_compare DOSBOX.WAV HOST.WAV MODULE.mod [--max-cents C] "
                 "[--max-db D] [--min-correlation R]\n");
    return 2;
  }
  Limits limits;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const double value = std::atof(argv[i + 1]);
    if (option == "--max-cents")
      limits.cents = value;
    else if (option == "--max-db")
      limits.db = value;
    else if (option == "--min-correlation")
      limits.correlation = value;
    else
      throw std::runtime_error("unknown option " + option);
  }
  const Recording dosbox = ReadWav(argv[1]);
  const Recording host = ReadWav(argv[2]);
  const modfile::Module module = modfile::ReadMod(ReadFile(argv[3]));
  if (dosbox.rate != host.rate) throw std::runtime_error("the recordings have different rates");
  const int rate = dosbox.rate;
  const size_t step = size_t(rate / kStepsPerSecond);  // frames per envelope step
  const double step_seconds = double(step) / rate;
  const size_t window = size_t(rate * kWindowSeconds);
  const std::vector<double> dosbox_sums = SquareSums(dosbox.mono);
  const std::vector<double> host_sums = SquareSums(host.mono);
  auto steps = [&](double seconds) { return long(seconds / step_seconds); };

  // Where the song begins in the DOSBox recording: the host's first seconds lined up against it.
  // Songs repeat themselves, so the search stays near where the sound begins in each.
  const std::vector<double> fine_dosbox = Envelope(dosbox_sums, window, step);
  const std::vector<double> fine_host = Envelope(host_sums, window, step);
  const size_t probe = std::min<size_t>(fine_host.size(), size_t(steps(6.0)));
  const long onset = long(Onset(fine_dosbox)) - long(Onset(fine_host));
  double start_correlation = 0;
  const long offset_steps =
      BestLag(fine_host, 0, fine_dosbox, probe, std::max(0L, onset - steps(kOnsetSlack)),
              onset + steps(kOnsetSlack), &start_correlation);
  const size_t offset = size_t(offset_steps) * step;

  // The common stretch ends where the DOSBox recording falls silent for good (the launcher stops
  // the music) or either recording ends.
  size_t end = std::min(dosbox.mono.size() - offset, host.mono.size());
  while (end > window && Rms(dosbox_sums, offset + end - window, offset + end) < kSilentRms)
    end -= window;
  end = end > size_t(rate / 2) ? end - size_t(rate / 2) : 0;  // not the last half second
  const size_t steps_per_segment = size_t(steps(kSegmentSeconds));
  const size_t segment = steps_per_segment * step;
  const size_t segments = end / segment;
  if (segments < 2) throw std::runtime_error("less than two segments of music in common");
  end = segments * segment;
  std::printf("common stretch: %.1f s from %.3f s into the DOSBox recording (start match %.3f)\n",
              double(end) / rate, double(offset) / rate, start_correlation);

  // Pitch and level over the common stretch.
  const double cents = PitchShift(LogSpectrum(dosbox.mono, offset, offset + end, rate),
                                  LogSpectrum(host.mono, 0, end, rate));
  auto level_of = [&](const std::vector<float>& h, const std::vector<float>& d) {
    return Db(Rms(h, 0, end) / Rms(d, offset, offset + end));
  };
  const double level = level_of(host.mono, dosbox.mono);
  std::printf("pitch: %+.1f cents\n", cents);
  std::printf("level: %+.2f dB (left %+.2f, right %+.2f)\n", level,
              level_of(host.left, dosbox.left), level_of(host.right, dosbox.right));

  // Segments, each lined up on its own; their loudness in 20 ms windows.
  const std::vector<int> voices = VoicesPerSegment(module, segments, kSegmentSeconds);
  struct Tally {
    int segments = 0;
    double correlation = 0, level = 0;
  };
  std::map<int, Tally> by_voices;
  Tally all;
  double worst = 1;
  long first_lag = 0, last_lag = 0;
  for (size_t s = 0; s < segments; ++s) {
    const size_t at = s * steps_per_segment;
    const long lag =
        BestLag(fine_host, at, fine_dosbox, steps_per_segment, offset_steps - steps(kSegmentSlack),
                offset_steps + steps(kSegmentSlack));
    const size_t host_from = at * step;
    const size_t dosbox_from = size_t(long(at) + lag) * step;
    if (dosbox_from + segment >= dosbox_sums.size()) break;
    const double loud = Rms(dosbox_sums, dosbox_from, dosbox_from + segment);
    if (loud < kSilentRms) continue;
    std::vector<double> a, b;
    for (size_t w = 0; w + window <= segment; w += window) {
      a.push_back(Rms(dosbox_sums, dosbox_from + w, dosbox_from + w + window));
      b.push_back(Rms(host_sums, host_from + w, host_from + w + window));
    }
    const double c = Correlation(a.data(), b.data(), a.size());
    const double db = Db(Rms(host_sums, host_from, host_from + segment) / loud);
    std::printf(
        "segment at %4.1f s: %d voices, DOSBox %+.2f ms later, correlation %.3f, %+.2f dB\n",
        double(host_from) / rate, voices[s], double(lag - offset_steps) * step_seconds * 1000, c,
        db);
    if (all.segments == 0) first_lag = lag;
    last_lag = lag;
    worst = std::min(worst, c);
    for (Tally* t : {&all, &by_voices[voices[s]]}) {
      t->segments += 1;
      t->correlation += c;
      t->level += db;
    }
  }
  if (all.segments == 0) throw std::runtime_error("no segment with sound");
  const double correlation = all.correlation / all.segments;
  std::printf("timing: the host drifts %+.1f ms against DOSBox over the common stretch\n",
              double(last_lag - first_lag) * step_seconds * 1000);
  std::printf("correlation: %.3f mean over %d segments, worst %.3f\n", correlation, all.segments,
              worst);
  for (const auto& [count, t] : by_voices) {
    std::printf("voices %d: %d segments, correlation %.3f, level %+.2f dB\n", count, t.segments,
                t.correlation / t.segments, t.level / t.segments);
  }

  bool ok = true;
  if (limits.cents >= 0 && std::fabs(cents) > limits.cents) {
    std::printf("FAIL: pitch off by more than %.1f cents\n", limits.cents);
    ok = false;
  }
  if (limits.db >= 0 && std::fabs(level) > limits.db) {
    std::printf("FAIL: level off by more than %.2f dB\n", limits.db);
    ok = false;
  }
  if (limits.correlation >= 0 && correlation < limits.correlation) {
    std::printf("FAIL: correlation below %.3f\n", limits.correlation);
    ok = false;
  }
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
