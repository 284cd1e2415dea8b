// The soundtrack as the demo plays it: data/rua-tem.mod through the real player and the virtual
// GF1, one pass through the song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "machine/sound/resampler.h"
#include "player/timer.h"
#include "tests/unit/soundtrack/soundtrack_file.h"
#include "tools/modfile/mod_reader.h"
#include "tools/modfile/song_walk.h"
#include "tools/modrender/render.h"

namespace {

constexpr double kCardRate = 617400.0 / 20;
constexpr double kInterruptSeconds = 1193.0 / 1193182.0;
constexpr int kRowsPerBar = 16;

class KeepFrames : public modrender::FrameSink {
 public:
  bool Write(const int16_t* stereo, size_t frames, uint32_t) override {
    stereo_.insert(stereo_.end(), stereo, stereo + 2 * frames);
    return true;
  }
  std::vector<int16_t> stereo_;
};

// Rendered once for all the tests of this file (each runs in a process of its own anyway).
struct RenderedSong {
  modrender::RenderReport report;
  std::vector<int16_t> stereo;
  modfile::SongWalk walk;
};

const RenderedSong& Song() {
  static const RenderedSong song = [] {
    RenderedSong s;
    const std::vector<uint8_t> bytes = soundtrack::CommittedSong();
    s.walk = modfile::WalkSong(modfile::ReadMod(bytes));
    KeepFrames sink;
    s.report = modrender::Render(bytes, {}, sink);
    s.stereo = std::move(sink.stereo_);
    return s;
  }();
  return song;
}

double TickSeconds(int tempo) {
  return 4294967296.0 / player::TempoIncrementFor(uint16_t(modfile::TicksPerSecond(tempo))) *
         kInterruptSeconds;
}

TEST(RenderedSoundtrack, PlaysEveryPositionOnceInAboutThreeMinutes) {
  const RenderedSong& s = Song();
  ASSERT_TRUE(s.report.ok) << s.report.error;
  EXPECT_EQ(s.report.channels, 4);
  std::vector<int> in_order(23);
  for (int i = 0; i < 23; ++i) in_order[size_t(i)] = i;
  EXPECT_EQ(s.report.positions, in_order);
  EXPECT_EQ(s.report.end, modrender::RenderEnd::kCameRound);

  const double seconds = s.stereo.size() / 2 / kCardRate;
  EXPECT_GE(seconds, 165.0);
  EXPECT_LE(seconds, 195.0);
  // And exactly the song's rows at their speeds and tempos, to within a tick.
  double expected = 0;
  for (const modfile::RowVisit& row : s.walk.rows) expected += row.speed * TickSeconds(row.tempo);
  EXPECT_EQ(s.report.rows, s.walk.rows.size());
  EXPECT_NEAR(seconds, expected, TickSeconds(125));
}

TEST(RenderedSoundtrack, IsNeverSilentForMoreThanABar) {
  const RenderedSong& s = Song();
  ASSERT_TRUE(s.report.ok) << s.report.error;
  // Silence: a 10 ms stretch whose level stays below -60 dBFS on both sides.
  const size_t window = size_t(kCardRate / 100);
  const double threshold = 32767 * std::pow(10.0, -60.0 / 20);
  double longest_bar = 0;
  for (const modfile::RowVisit& row : s.walk.rows)
    longest_bar = std::max(longest_bar, kRowsPerBar * row.speed * TickSeconds(row.tempo));

  const size_t frames = s.stereo.size() / 2;
  double longest_silence = 0, silence = 0, worst_at = 0;
  for (size_t from = 0; from + window <= frames; from += window) {
    double sum = 0;
    for (size_t i = from; i < from + window; ++i) {
      const double l = s.stereo[2 * i], r = s.stereo[2 * i + 1];
      sum += std::max(l * l, r * r);
    }
    if (std::sqrt(sum / window) < threshold) {
      silence += window / kCardRate;
      if (silence > longest_silence) {
        longest_silence = silence;
        worst_at = from / kCardRate;
      }
    } else {
      silence = 0;
    }
  }
  EXPECT_LE(longest_silence, longest_bar) << "silent up to " << worst_at << " s";
}

TEST(RenderedSoundtrack, NeverClipsOnTheCardOrInTheWav) {
  const RenderedSong& s = Song();
  ASSERT_TRUE(s.report.ok) << s.report.error;
  auto peak = [](const std::vector<int16_t>& x) {
    int p = 0;
    for (int16_t v : x) p = std::max(p, std::abs(int(v)));
    return p;
  };
  // The card saturates its sum at full scale; the song must stay below it.
  EXPECT_LT(peak(s.stereo), 32767);
  // So must the 44100 Hz file, whose resampling filter can overshoot between frames.
  machine::Resampler resampler(617400, 20, 44100);
  std::vector<int16_t> wav;
  resampler.Push(s.stereo.data(), s.stereo.size() / 2, wav);
  resampler.Finish(wav);
  EXPECT_LT(peak(wav), 32767);
  // A healthy level all the same: the loudest moment within 12 dB of full scale.
  EXPECT_GT(peak(s.stereo), 32767 / 4);
}

}  // namespace
