// The sound path to an audio device whose clock is not the host's, on a simulated clock: the card
// renders in real time (a steady tone at a constant level), the device asks for blocks at its own
// pace, a little fast or slow. Silence in what the device got is what counts, read from its output.
#include "machine/front/device_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "machine/gf1/gf1.h"

namespace {

constexpr uint32_t kDeviceRate = 44100;
constexpr size_t kBlock = 1024;
constexpr double kCushion = 0.125;
constexpr uint32_t kVoices = 20;  // the card at 30870 Hz
constexpr int16_t kLevel = 1000;

// The card's side: frames rendered up to the simulated time, less what a stall held back.
struct SimulatedCard {
  double now = 0;
  double stalled_from = -1, stalled_until = -1;  // the machine did not run in between
  uint64_t taken = 0;

  uint64_t Rendered() const {
    double until = now;
    if (now >= stalled_from && now < stalled_until) until = stalled_from;
    return uint64_t(until * machine::kGf1VoiceClock / kVoices);
  }
  size_t Take(int16_t* stereo, size_t max_frames, uint32_t* voices) {
    const size_t n = size_t(std::min<uint64_t>(max_frames, Rendered() - taken));
    std::fill(stereo, stereo + 2 * n, kLevel);
    taken += n;
    *voices = kVoices;
    return n;
  }
};

struct Played {
  std::vector<double> level_at;  // queue level (s) at each request, after the start
  std::vector<double> time_at;   // the request's time
  uint64_t silent_observed = 0;  // frames of silence in the output after the first sound
  uint64_t silent_before_sound = 0;
  machine::SoundFigures stats;
  double factor = 1;
};

// The device asks for a block every kBlock / (rate * (1 + deviation)) seconds of host time.
// Its first request comes `first_at` seconds after the card started.
Played Play(double deviation, double seconds, SimulatedCard card = {}, double first_at = 0) {
  machine::DeviceFeed feed(kDeviceRate, kCushion, [&card](int16_t* s, size_t n, uint32_t* v) {
    return card.Take(s, n, v);
  });
  Played run;
  std::vector<int16_t> out(kBlock * 2);
  bool sounded = false;
  const double period = double(kBlock) / (kDeviceRate * (1 + deviation));
  for (uint64_t k = 0; k * period < seconds; ++k) {
    card.now = first_at + k * period;
    feed.Fill(out.data(), kBlock);
    for (size_t i = 0; i < kBlock; ++i) {
      const bool silent = out[2 * i] == 0 && out[2 * i + 1] == 0;
      sounded = sounded || !silent;
      if (silent) ++(sounded ? run.silent_observed : run.silent_before_sound);
    }
    if (feed.started()) {
      run.level_at.push_back(double(feed.queued_frames() + kBlock) / kDeviceRate);
      run.time_at.push_back(card.now);
    }
  }
  run.stats = feed.figures();
  run.factor = run.stats.rate_factor;
  return run;
}

TEST(DeviceFeed, KeepsTheQueueSteadyForADeviceClockFastOrSlow) {
  for (double deviation : {-0.005, -0.001, 0.0, 0.001, 0.005}) {
    SCOPED_TRACE(deviation);
    const Played run = Play(deviation, 240);
    EXPECT_EQ(run.silent_observed, 0u);
    EXPECT_EQ(run.stats.silent_frames, 0u);
    EXPECT_EQ(run.stats.underruns, 0u);
    EXPECT_EQ(run.stats.dropped_frames, 0u);
    // Settled: the device uses the card's sound at the card's own pace, the queue at the cushion.
    EXPECT_NEAR(run.factor * (1 + deviation), 1.0, 1e-4);
    double lowest = 1, highest = 0;
    for (size_t i = 0; i < run.level_at.size(); ++i) {
      if (run.time_at[i] < 180) continue;
      lowest = std::min(lowest, run.level_at[i]);
      highest = std::max(highest, run.level_at[i]);
    }
    EXPECT_GT(lowest, kCushion - 0.01);
    EXPECT_LT(highest, kCushion + 0.01);
  }
}

TEST(DeviceFeed, StartsWithSilenceThatIsNoShortage) {
  const Played run = Play(0.0, 2);
  EXPECT_GT(run.silent_before_sound, 0u);  // the cushion filled first
  EXPECT_LT(run.silent_before_sound, uint64_t(kCushion * kDeviceRate) + 2 * kBlock);
  EXPECT_EQ(run.stats.silent_frames, 0u);
  EXPECT_EQ(run.stats.underruns, 0u);
}

TEST(DeviceFeed, ADeviceThatAsksLateStartsAtTheCushion) {
  const Played run = Play(0.0, 5, {}, 0.7);  // 0.7 s of sound waiting at the first request
  EXPECT_EQ(run.silent_observed, 0u);
  EXPECT_EQ(run.stats.dropped_frames, 0u);  // a start, not sound skipped while playing
  for (double level : run.level_at) EXPECT_LT(level, kCushion + 0.03);
}

TEST(DeviceFeed, CountsEverySilentFrameOfAShortageAndKeepsTheSoundInTime) {
  SimulatedCard card;
  card.stalled_from = 10;
  card.stalled_until = 10.4;  // the machine stood still for 0.4 s, then caught up
  const Played run = Play(0.0, 20, card);
  // About 0.4 s less the cushion went silent, and exactly that much is counted.
  EXPECT_GT(run.silent_observed, uint64_t(0.2 * kDeviceRate));
  EXPECT_EQ(run.stats.silent_frames, run.silent_observed);
  EXPECT_GE(run.stats.underruns, 1u);
  // The sound that came late was skipped as far as it had been replaced by silence: the queue is
  // back at the cushion (not 0.4 s longer), so the sound keeps its place against machine time.
  EXPECT_EQ(run.stats.dropped_frames, run.stats.silent_frames);
  for (size_t i = 0; i < run.level_at.size(); ++i) {
    if (run.time_at[i] > 11) {
      EXPECT_LT(run.level_at[i], kCushion + 0.03) << run.time_at[i];
    }
  }
}

TEST(DeviceFeed, CutsBackAQueueThatADeviceTooSlowToFollowLetsGrow) {
  const Played run = Play(-0.03, 120);  // three times what the rate factor makes good
  EXPECT_EQ(run.stats.silent_frames, 0u);
  EXPECT_GT(run.stats.dropped_frames, 0u);
  EXPECT_NEAR(run.factor, 1 + machine::RateControl::kMaxRateAdjust, 1e-9);
  const double most = kCushion + machine::DeviceFeed::kMaxSurplusSeconds + 0.1;
  for (double level : run.level_at) EXPECT_LT(level, most);
}

}  // namespace
