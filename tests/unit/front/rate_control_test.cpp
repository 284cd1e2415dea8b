// The rate control on its own: a queue far over its target is brought back without overshooting
// into a shortage, and the factor never leaves its bounds.
#include "machine/front/rate_control.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(RateControl, ComesBackFromFarOffTheTargetWithoutOvershoot) {
  constexpr double kTarget = 0.125, kStep = 1024.0 / 44100;
  for (double start : {kTarget + 0.4, kTarget - 0.1}) {
    SCOPED_TRACE(start);
    machine::RateControl control(kTarget);
    double level = start, lowest = level, highest = level;
    for (double t = 0; t < 120; t += kStep) {
      const double factor = control.Update(level, kStep);
      ASSERT_LE(std::abs(factor - 1), machine::RateControl::kMaxRateAdjust + 1e-12);
      level += kStep / factor - kStep;  // a device exactly on time: only the factor moves it
      if (t > 5) {
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
      }
    }
    EXPECT_NEAR(level, kTarget, 0.002);
    // Past the target by less than 10 ms on the other side (a twelfth of the cushion).
    if (start > kTarget) {
      EXPECT_GT(lowest, kTarget - 0.01);
    } else {
      EXPECT_LT(highest, kTarget + 0.01);
    }
  }
}

}  // namespace
