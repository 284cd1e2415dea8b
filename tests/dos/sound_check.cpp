// Checks a recording of a demo run in DOSBox against the module it played:
//   dos_sound_check CAPTURE.WAV MODULE.MOD [TONE_HZ]
// Duration: the sound must last as long as the song takes from its first row to position 23, row 1
// (where the last part ends and the launcher stops the music), give or take the time the last part
// and the launcher's teardown take. Pitch (with TONE_HZ, for a module that holds one note): the
// tone's frequency, from zero crossings in the middle of the run, within 1.5%.
// The recording must begin with silence, or the capture started after the music.
#include <algorithm>
#include <cmath>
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

#include "tools/modwriter/mod_reader.h"
#include "tools/modwriter/song_walk.h"

namespace {

struct Recording {
  int rate = 0;
  std::vector<int> mono;  // left + right
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Recording ReadWav(const char* path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CAPTURE.WAV MODULE.MOD [TONE_HZ]\n", argv[0]);
    return 2;
  }
  try {
    Recording wav = ReadWav(argv[1]);
    modwriter::SongWalk walk = modwriter::WalkSong(modwriter::ReadMod(ReadFile(argv[2])));
    double song_end = -1;  // position 23, row 1: order index 22, row 0
    for (const modwriter::RowVisit& v : walk.rows)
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
    std::printf("recording %.2f s, sound from %.2f s for %.2f s; the song reaches position 23 after %.2f s\n",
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
    if (argc > 3) {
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
