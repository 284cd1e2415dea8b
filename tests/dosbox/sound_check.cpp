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
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dosbox/audio_analysis.h"
#include "tests/dosbox/file_bytes.h"
#include "tools/modfile/mod_reader.h"
#include "tools/modfile/song_walk.h"

namespace {

using audio_analysis::Recording;
using audio_analysis::ShiftedCorrelation;

// Spectra on a grid of 10-cent steps from 80 Hz to 5 kHz.
constexpr audio_analysis::SpectrumGrid kGrid = {8192, 80, 5000, 10};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CAPTURE.WAV MODULE.MOD [TONE_HZ]\n", argv[0]);
    return 2;
  }
  try {
    Recording wav = audio_analysis::ReadWav(argv[1]);
    modfile::SongWalk walk = modfile::WalkSong(modfile::ReadMod(ReadFile(argv[2])));
    double song_end = -1;  // position 23, row 1: order index 22, row 0
    for (const modfile::RowVisit& v : walk.rows)
      if (v.order >= 22) {
        song_end = v.start;
        break;
      }
    if (song_end < 0) throw std::runtime_error("the module never reaches position 23");

    // Sound: 10 ms blocks whose peak passes a threshold well above the noise floor (512 on the
    // sum of the channels).
    const int block = wav.rate / 100;
    long first = -1, last = -1;
    for (long b = 0; (b + 1) * block <= long(wav.mono.size()); ++b) {
      float peak = 0;
      for (int i = 0; i < block; ++i) peak = std::max(peak, std::fabs(wav.mono[b * block + i]));
      if (peak > 256) {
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
      Recording reference = audio_analysis::ReadWav(argv[4]);
      if (reference.rate != wav.rate)
        throw std::runtime_error("the reference has another sample rate");
      long end = first * block + long(std::min(length, song_end) * wav.rate);
      std::vector<double> ours = audio_analysis::LogSpectrum(wav.mono, size_t(first * block),
                                                             size_t(end), wav.rate, kGrid);
      long reference_end = std::min(long(reference.mono.size()), long(song_end * reference.rate));
      std::vector<double> theirs = audio_analysis::LogSpectrum(
          reference.mono, 0, size_t(reference_end), reference.rate, kGrid);
      int best = 0;
      for (int shift = -120; shift <= 120; ++shift)
        if (ShiftedCorrelation(ours, theirs, shift) > ShiftedCorrelation(ours, theirs, best))
          best = shift;
      double at_best = ShiftedCorrelation(ours, theirs, best);
      std::printf(
          "spectra against the reference: best shift %d cents (correlation %.3f; a semitone off: "
          "%.3f, %.3f)\n",
          best * 10, at_best, ShiftedCorrelation(ours, theirs, -10),
          ShiftedCorrelation(ours, theirs, 10));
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
