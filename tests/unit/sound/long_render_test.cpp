// The renderer keeps every frame however long the machine runs between its looks at the card's
// output ring: a module whose samples take longer to load than the ring holds, and a long render.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/unit/sound/sound_support.h"

namespace {

using namespace sound_test;

// A note of a steady level, four rows long, on `samples` samples of `bytes` bytes each.
modfile::Module SteadyNote(int samples, int bytes) {
  modfile::Module mod;
  for (int i = 0; i < samples; ++i) mod.samples[size_t(i)] = Looped(Constant(bytes, 90));
  mod.patterns.push_back(PatternOf({{0, 0, "C-2 01 000"}, {3, 3, "--- 00 D00"}}));
  mod.orders = {0};
  return mod;
}

TEST(LongRender, AModuleThatTakesLongerToLoadThanTheRingHoldsRendersWhole) {
  // Fifteen samples of 65534 bytes, close to the card's whole megabyte: loading them through the
  // card's ports takes seconds of machine time, while the ring holds about two. The song sounds
  // like the same note on one small sample.
  const Rendered heavy = Render(SteadyNote(15, 65534));
  const Rendered light = Render(SteadyNote(1, 64));
  ASSERT_TRUE(heavy.report.ok) << heavy.report.error;
  // Four rows of six ticks at 50 ticks a second.
  EXPECT_NEAR(double(heavy.frames()), 4 * 6 * 0.02 * kCardRate, 2.0);
  EXPECT_GT(Peak(light.Side(kLeft), 0, light.frames()), 1000);
  // The same sound up to the phase of the frame grid against the timer, which the load time
  // moves: a frame more or less, the note's onset at the same frame, the same steady level.
  EXPECT_NEAR(double(heavy.frames()), double(light.frames()), 1.0);
  const std::vector<double> h = heavy.Side(kLeft), l = light.Side(kLeft);
  auto onset = [](const std::vector<double>& x) {
    return std::find_if(x.begin(), x.end(), [](double v) { return std::abs(v) > 1000; }) -
           x.begin();
  };
  EXPECT_NEAR(double(onset(h)), double(onset(l)), 1.0);
  EXPECT_LT(onset(l), Frames(0.01));
  EXPECT_NEAR(Peak(h, h.size() / 2, h.size()), Peak(l, l.size() / 2, l.size()), 2.0);
}

TEST(LongRender, MinutesOfSilenceComeOutFrameForFrame) {
  modfile::Module mod;
  mod.samples[0] = Looped(Constant(64, 0));  // voices at rest hold its first byte
  mod.patterns.push_back(PatternOf({}));
  mod.orders = {0};
  const double seconds = 150;
  const Rendered r = Render(mod, seconds);
  ASSERT_TRUE(r.report.ok) << r.report.error;
  EXPECT_EQ(r.report.end, modrender::RenderEnd::kTimeGiven);
  EXPECT_NEAR(double(r.frames()), seconds * kCardRate, 1.0);
  const std::vector<double> left = r.Side(kLeft);
  EXPECT_EQ(Peak(left, 0, left.size()), 0);
}

TEST(LongRender, SpeedZeroPlaysOnAndAPassThatDoesNotComeRoundStopsAtItsLimit) {
  // F00 (stop, elsewhere) is left out: the song plays on at speed 6 through both patterns.
  modfile::Module mod;
  mod.samples[0] = Looped(Constant(64, 0));
  mod.patterns.push_back(PatternOf({{0, 3, "--- 00 F00"}}));
  mod.patterns.push_back(PatternOf({}));
  mod.orders = {0, 1};
  Rendered r;
  KeepFrames sink(r.stereo);
  modrender::RenderLimits limits;
  limits.longest_pass = 5.0;  // shorter than the song's 128 rows of 6 ticks (15.36 s)
  r.report = modrender::Render(modfile::WriteMod(mod), limits, sink);
  ASSERT_TRUE(r.report.ok) << r.report.error;
  EXPECT_EQ(r.report.end, modrender::RenderEnd::kLongestPass);
  EXPECT_EQ(r.report.rows, 5u * 50 / 6 + 1);               // row ticks in 5 s at 50 ticks a second
  EXPECT_NEAR(double(r.frames()), 5.0 * kCardRate, 40.0);  // to the interrupt's edge
}

}  // namespace
