#include "tools/wavgaps/wav_gaps.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace wavgaps {
namespace {

uint32_t Le32(const char* p) {
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}
uint16_t Le16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }

// A recording is longer than its song when it lasts this much longer (a little is the start-up).
constexpr double kLongerThanSongSeconds = 1.0;

}  // namespace

std::string ReadWav(const std::string& path, Pcm* pcm, uint32_t rate_if_none) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read it";
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return "not a WAV file";
  bool have_format = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    uint64_t size = Le32(&bytes[at + 4]);
    const size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
      if (Le16(&bytes[body]) != 1 || Le16(&bytes[body + 14]) != 16)
        return "not 16-bit PCM";
      pcm->channels = Le16(&bytes[body + 2]);
      pcm->rate = Le32(&bytes[body + 4]);
      if (!pcm->rate) pcm->rate = rate_if_none;
      if (!pcm->rate) return "its header gives no rate (a capture cut short?)";
      have_format = pcm->channels > 0;
    } else if (id == "data") {
      if (!have_format) return "no format before the sound";
      if (size == 0 || body + size > bytes.size()) size = bytes.size() - body;
      pcm->samples.resize(size / 2);
      std::memcpy(pcm->samples.data(), &bytes[body], pcm->samples.size() * 2);  // little-endian host
      return "";
    }
    at = body + size + (size & 1);
  }
  return "no sound in it";
}

Gaps FindGaps(const Pcm& pcm, double shortest_seconds) {
  Gaps gaps;
  const size_t frames = pcm.frames();
  const size_t shortest = size_t(shortest_seconds * pcm.rate);
  auto silent = [&](size_t frame) {
    for (size_t c = 0; c < pcm.channels; ++c)
      if (pcm.samples[frame * pcm.channels + c] != 0) return false;
    return true;
  };
  size_t first = 0;
  while (first < frames && silent(first)) ++first;
  size_t run = 0;
  for (size_t frame = first; frame < frames; ++frame) {
    if (silent(frame)) {
      ++run;
      continue;
    }
    if (run >= shortest && run > 0) {  // a silence that sound follows: inside the sound
      ++gaps.count;
      gaps.seconds += double(run) / pcm.rate;
    }
    run = 0;
  }
  return gaps;
}

std::vector<std::string> Warnings(const Pcm& pcm, double song_seconds) {
  std::vector<std::string> lines;
  char line[200];
  const Gaps gaps = FindGaps(pcm);
  if (gaps.count) {
    std::snprintf(line, sizeof line,
                  "warning: the recording has %zu gap%s of silence (%.2f s in all): the host "
                  "did not keep up",
                  gaps.count, gaps.count == 1 ? "" : "s", gaps.seconds);
    lines.push_back(line);
  }
  if (song_seconds > 0 && pcm.seconds() > song_seconds + kLongerThanSongSeconds) {
    std::snprintf(line, sizeof line,
                  "warning: the recording lasts %.1f s, %.1f s longer than the song (%.1f s)",
                  pcm.seconds(), pcm.seconds() - song_seconds, song_seconds);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace wavgaps
