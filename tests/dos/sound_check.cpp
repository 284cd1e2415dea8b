// Checks a recording of a demo run in DOSBox against the module it played:
//   dos_sound_check CAPTURE.WAV MODULE.MOD [TONE_HZ | --reference REFERENCE.WAV]
// Duration: the sound must last as long as the song takes from its first row to position 23, row 1
// (where the last part ends and the launcher stops the music), give or take the time the last part
// and the launcher's teardown take. Pitch, with TONE_HZ (a module that holds one note): the tone's
// frequency, from zero crossings in the middle of the run, within 1.5%. Pitch, with a reference
// rendering of the same stretch of song by another player: the long-term spectra of the two, on a
// logarithmic frequency scale, must line up best without a shift (within 20 cents) and be alike.
// The recording must begin with silence, or the capture started after the music.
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
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dos/file_bytes.h"
#include "tools/modfile/mod_reader.h"
#include "tools/modfile/song_walk.h"

namespace {

struct Recording {
  int rate = 0;
  std::vector<int> mono;  // left + right
};

Recording ReadWav(const char* path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
      std::memcmp(bytes.data() + 8, "WAVE", 4))
    throw std::runtime_error("not a WAV file");
  Recording r;
  int channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = Le32(&bytes[at + 4]);
    const uint8_t* body = &bytes[at + 8];
    size_t available = std::min<size_t>(size, bytes.size() - at - 8);
    if (!std::memcmp(&bytes[at], "fmt ", 4)) {
      channels = Le16(body + 2);
      r.rate = int(Le32(body + 4));
      bits = Le16(body + 14);
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      if (bits != 16 || channels < 1) throw std::runtime_error("not 16-bit PCM");
      for (size_t i = 0; i + 2 * channels <= available; i += 2 * channels) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += int16_t(Le16(body + i + 2 * c));
        r.mono.push_back(sum);
      }
    }
    at += 8 + size + (size & 1);
  }
  if (!r.rate || r.mono.empty()) throw std::runtime_error("no audio in the WAV file");
  return r;
}

// The long-term average power spectrum of `samples` (a power of two frames each, half overlapping),
// read off on a grid of 10-cent steps from 80 Hz up: log(1 + power / mean power).
std::vector<double> LogSpectrum(const std::vector<int>& samples, long from, long to, int rate) {
  constexpr int kSize = 8192;
  std::vector<double> power(kSize / 2, 0.0);
  std::vector<std::complex<double>> x(kSize);
  for (long start = from; start + kSize <= to; start += kSize / 2) {
    for (int i = 0; i < kSize; ++i) {
      double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / kSize);
      x[i] = samples[start + i] * hann;
    }
    for (int i = 1, j = 0; i < kSize; ++i) {  // bit reversal, then butterflies
      int bit = kSize >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (int length = 2; length <= kSize; length <<= 1) {
      std::complex<double> step = std::polar(1.0, -2 * M_PI / length);
      for (int i = 0; i < kSize; i += length) {
        std::complex<double> w = 1;
        for (int k = 0; k < length / 2; ++k, w *= step) {
          std::complex<double> a = x[i + k], b = x[i + k + length / 2] * w;
          x[i + k] = a + b;
          x[i + k + length / 2] = a - b;
        }
      }
    }
    for (int k = 0; k < kSize / 2; ++k) power[k] += std::norm(x[k]);
  }
  std::vector<double> grid;
  for (double hz = 80; hz < 5000; hz *= std::pow(2.0, 10 / 1200.0)) {
    double bin = hz * kSize / rate;
    int k = int(bin);
    double t = bin - k;
    grid.push_back(power[k] * (1 - t) + power[k + 1] * t);
  }
  double mean = 0;
  for (double g : grid) mean += g / grid.size();
  for (double& g : grid) g = std::log(1 + g / (mean > 0 ? mean : 1));
  return grid;
}

// Correlation of a and b with b shifted by `shift` grid steps.
double Correlation(const std::vector<double>& a, const std::vector<double>& b, int shift) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  int n = 0;
  for (int i = 0; i < int(a.size()); ++i) {
    int j = i + shift;
    if (j < 0 || j >= int(b.size())) continue;
    sa += a[i];
    sb += b[j];
    saa += a[i] * a[i];
    sbb += b[j] * b[j];
    sab += a[i] * b[j];
    ++n;
  }
  double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return cov / std::sqrt(va * vb);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CAPTURE.WAV MODULE.MOD [TONE_HZ]\n", argv[0]);
    return 2;
  }
  try {
    Recording wav = ReadWav(argv[1]);
    modfile::SongWalk walk = modfile::WalkSong(modfile::ReadMod(ReadFile(argv[2])));
    double song_end = -1;  // position 23, row 1: order index 22, row 0
    for (const modfile::RowVisit& v : walk.rows)
      if (v.order >= 22) {
        song_end = v.start;
        break;
      }
    if (song_end < 0) throw std::runtime_error("the module never reaches position 23");

    // Sound: 10 ms blocks whose peak passes a threshold well above the noise floor.
    const int block = wav.rate / 100;
    long first = -1, last = -1;
    for (long b = 0; (b + 1) * block <= long(wav.mono.size()); ++b) {
      int peak = 0;
      for (int i = 0; i < block; ++i) peak = std::max(peak, std::abs(wav.mono[b * block + i]));
      if (peak > 512) {
        if (first < 0) first = b;
        last = b;
      }
    }
    if (first < 0) throw std::runtime_error("the recording is silent");
    double start = first / 100.0, length = (last + 1 - first) / 100.0;
    std::printf(
        "recording %.2f s, sound from %.2f s for %.2f s; the song reaches position 23 after %.2f "
        "s\n",
        double(wav.mono.size()) / wav.rate, start, length, song_end);
    bool ok = true;
    if (start < 0.2) {
      std::printf("FAIL: the recording begins with sound: the capture started late\n");
      ok = false;
    }
    // The last part notices the position within a frame or two; the teardown is quick.
    if (length < song_end - 0.3 || length > song_end + 2.0) {
      std::printf("FAIL: the sound lasts %.2f s, the song %.2f s to its end\n", length, song_end);
      ok = false;
    }
    if (argc > 4 && std::string(argv[3]) == "--reference") {
      Recording reference = ReadWav(argv[4]);
      if (reference.rate != wav.rate)
        throw std::runtime_error("the reference has another sample rate");
      long end = first * block + long(std::min(length, song_end) * wav.rate);
      std::vector<double> ours = LogSpectrum(wav.mono, first * block, end, wav.rate);
      long reference_end = std::min(long(reference.mono.size()), long(song_end * reference.rate));
      std::vector<double> theirs = LogSpectrum(reference.mono, 0, reference_end, reference.rate);
      int best = 0;
      for (int shift = -120; shift <= 120; ++shift)
        if (Correlation(ours, theirs, shift) > Correlation(ours, theirs, best)) best = shift;
      double at_best = Correlation(ours, theirs, best);
      std::printf(
          "spectra against the reference: best shift %d cents (correlation %.3f; a semitone off: "
          "%.3f, %.3f)\n",
          best * 10, at_best, Correlation(ours, theirs, -10), Correlation(ours, theirs, 10));
      if (std::abs(best) > 2 || at_best < 0.8) {
        std::printf("FAIL: the recording's pitch does not match the reference\n");
        ok = false;
      }
    } else if (argc > 3) {
      double expected = std::atof(argv[3]);
      long from = (first + long(length * 100) / 2) * block, count = wav.rate * 2L;
      if (from + count > long(wav.mono.size())) count = long(wav.mono.size()) - from;
      int crossings = 0;
      for (long i = from + 1; i < from + count; ++i)
        if ((wav.mono[i - 1] < 0) != (wav.mono[i] < 0)) ++crossings;
      double hz = crossings / 2.0 / (double(count) / wav.rate);
      std::printf("tone %.1f Hz, expected %.1f Hz\n", hz, expected);
      if (std::fabs(hz - expected) > expected * 0.015) {
        std::printf("FAIL: the tone is off by more than 1.5%%\n");
        ok = false;
      }
    }
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::printf("FAIL: %s\n", e.what());
    return 1;
  }
}
