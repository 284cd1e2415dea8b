// How an audio device's clock is seen from its requests against the host's clock.
#include "machine/front/device_clock.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kBlock = 1024;

TEST(DeviceClock, AFastOrSlowDeviceWithAClockIsNeverHeldAndItsPaceIsMeasured) {
  for (double deviation : {-0.005, 0.005, 0.02}) {
    SCOPED_TRACE(deviation);
    machine::DeviceClock clock(kRate);
    const double period_ns = 1e9 * kBlock / (kRate * (1 + deviation));
    int64_t held = 0;
    // A first filling of four blocks at once, as devices do, then a block per period for 1000 s.
    for (int i = 0; i < 4; ++i) held += clock.Asked(kBlock, 0);
    for (uint64_t k = 1; k * period_ns < 1e12; ++k)
      held += clock.Asked(kBlock, int64_t(k * period_ns));
    EXPECT_EQ(held, 0);
    EXPECT_FALSE(clock.free_running());
    EXPECT_NEAR(clock.DeviationPpm(), deviation * 1e6, 2);
  }
}

TEST(DeviceClock, MeasuresThePaceThroughTheJitterOfABusyHost) {
  machine::DeviceClock clock(kRate);
  const double deviation = 0.005, period_ns = 1e9 * kBlock / (kRate * (1 + deviation));
  uint32_t random = 12345;
  for (uint64_t k = 0; k * period_ns < 100e9; ++k) {
    random = random * 1103515245 + 12345;
    const int64_t late_ns = int64_t(random >> 8) % 20000000;  // served up to 20 ms late
    clock.Asked(kBlock, int64_t(k * period_ns) + late_ns);
  }
  // And the latest request came when the host was busiest.
  clock.Asked(kBlock, int64_t(100e9 * (1 + 1.0 / 4300)) + 40000000);
  EXPECT_FALSE(clock.free_running());
  EXPECT_NEAR(clock.DeviationPpm(), deviation * 1e6, 100);
}

TEST(DeviceClock, ADeviceThatNeverWaitsIsHeldToTheHostClock) {
  machine::DeviceClock clock(kRate);
  int64_t now = 0;
  // It asks again as soon as it is served; the host's clock moves only by the holds.
  for (int i = 0; i < 20000; ++i) now += clock.Asked(kBlock, now) + 1000;
  EXPECT_TRUE(clock.free_running());
  const double asked_seconds = 20000.0 * kBlock / kRate;
  EXPECT_NEAR(double(now) / 1e9, asked_seconds, 0.1);  // held to real time
  EXPECT_NEAR(clock.DeviationPpm(), 0, 1000);
}

}  // namespace
