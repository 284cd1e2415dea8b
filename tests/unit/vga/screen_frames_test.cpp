// A live screen shows the frame whose sound is heard now: the frames the VGA showed are kept as
// machine time crosses their retraces, and a front picks the one due at host time minus the
// sound's delay. The host's clock is faked here: pacing's epoch is set by hand, and every choice
// is asked for at a given host time.
#include "machine/screen_frames.h"

#include <gtest/gtest.h>

#include <memory>

#include "../host_test_support.h"
#include "machine/machine.h"
#include "machine/vga.h"

namespace {

constexpr int64_t kMs = 1000000;
// The retrace of frame k starts at dot (449k + 412) x 800 of the 25.175 MHz dot clock: the first
// PIT tick (1193182 Hz) at or after it.
uint64_t RetraceTick(uint64_t frame) {
  const unsigned __int128 dots = (unsigned __int128)(frame * 449 + 412) * 800;
  return uint64_t((dots * 1193182 + 25175000 - 1) / 25175000);
}
// The first host nanosecond at which machine time `ticks` is due, machine time 0 being due at
// `epoch_ns`.
int64_t DueNs(int64_t epoch_ns, uint64_t ticks) {
  return epoch_ns + int64_t(((unsigned __int128)ticks * 1000000000 + 1193182 - 1) / 1193182);
}

class ScreenFramesTest : public test_support::MachineTest {
 protected:
  void TearDown() override {
    machine::StopScreenFrames();
    machine::State().pacing = machine::Pacing{};
    machine::SetSoundDelayNs(0);
  }
  // Host time as the test says: machine time 0 was due at kEpochNs.
  static void FakePacing() {
    machine::Pacing& p = machine::State().pacing;
    p.on = 1;
    p.started = 1;
    p.epoch_ns = kEpochNs;
    p.epoch_ticks = 0;
  }
  static void SetDac0(uint8_t r, uint8_t g, uint8_t b) {
    machine::Vga().dac[0][0] = r;
    machine::Vga().dac[0][1] = g;
    machine::Vga().dac[0][2] = b;
  }
  static constexpr int64_t kEpochNs = 5000 * kMs;
};

// A frame is shown from the host time its retrace is due plus the sound's delay, up to the next
// one's: never a nanosecond early, never a frame late, and a delay puts the picture later, not
// earlier.
TEST_F(ScreenFramesTest, TheFrameShownIsTheOneDueAtHostTimeLessTheSoundsDelay) {
  FakePacing();
  struct Case {
    uint64_t frame;
    int64_t delay_ns;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {70, 0}, {1000, 0}, {12, 170 * kMs}, {500, 170 * kMs},
                        {3, 14268000}, {7001, 999 * kMs}};
  for (const Case& c : cases) {
    const int64_t from = DueNs(kEpochNs, RetraceTick(c.frame)) + c.delay_ns;
    const int64_t next = DueNs(kEpochNs, RetraceTick(c.frame + 1)) + c.delay_ns;
    SCOPED_TRACE("frame " + std::to_string(c.frame) + ", delay " + std::to_string(c.delay_ns));
    EXPECT_EQ(machine::HostTimeToShow(c.frame, c.delay_ns), from);
    EXPECT_EQ(machine::FrameToShow(from, c.delay_ns), c.frame);
    EXPECT_EQ(machine::FrameToShow((from + next) / 2, c.delay_ns), c.frame);
    EXPECT_EQ(machine::FrameToShow(next - 1, c.delay_ns), c.frame);
    if (c.frame > 0) {
      EXPECT_EQ(machine::FrameToShow(from - 1, c.delay_ns), c.frame - 1);
    }
  }
  // 170 ms is 11.9 frames of 14.27 ms: the picture 11 or 12 frames behind the one due at once.
  const int64_t at = DueNs(kEpochNs, RetraceTick(200)) + 3 * kMs;
  const uint64_t at_once = machine::FrameToShow(at, 0);
  const uint64_t delayed = machine::FrameToShow(at, 170 * kMs);
  EXPECT_EQ(at_once, 200u);
  EXPECT_GE(at_once - delayed, 11u);
  EXPECT_LE(at_once - delayed, 12u);
}

// Every frame whose retrace machine time crosses is kept, as the screen was at that retrace, and
// marked when it differs from the one before; the ring holds the latest kScreenFramesKept.
TEST_F(ScreenFramesTest, FramesAreKeptAtTheirRetracesAndMarkedWhenChanged) {
  machine::SetVgaMode(0x13, false);
  SetDac0(0, 0, 0);
  machine::StartScreenFrames();
  uint64_t newest = 0;
  EXPECT_FALSE(machine::NewestScreenFrame(newest));
  machine::RunUntil(RetraceTick(2));  // frames 0..2 black
  SetDac0(63, 0, 0);                   // red right at the retrace of frame 2: seen in frame 3
  machine::RunUntil(RetraceTick(5) - 1);
  SetDac0(0, 63, 0);                   // green a tick before the retrace of frame 5
  machine::RunUntil(RetraceTick(7));
  ASSERT_TRUE(machine::NewestScreenFrame(newest));
  EXPECT_EQ(newest, 7u);
  auto frame = std::make_unique<machine::ScreenFrame>();
  EXPECT_FALSE(machine::CopyScreenFrame(8, *frame)) << "a frame not yet reached";
  const machine::Rgb black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0};
  const struct {
    machine::Rgb colour;
    bool changed;
  } expected[8] = {{black, true},  {black, false}, {black, false}, {red, true},
                   {red, false},   {green, true},  {green, false}, {green, false}};
  for (uint64_t n = 0; n < 8; ++n) {
    ASSERT_TRUE(machine::CopyScreenFrame(n, *frame)) << "frame " << n;
    EXPECT_EQ(frame->number, n);
    EXPECT_EQ(machine::RenderFrame(*frame).At(160, 100), expected[n].colour) << "frame " << n;
    EXPECT_EQ(bool(frame->changed), expected[n].changed) << "frame " << n;
  }
  machine::RunUntil(RetraceTick(7 + machine::kScreenFramesKept));
  EXPECT_FALSE(machine::CopyScreenFrame(7, *frame)) << "overwritten";
  EXPECT_TRUE(machine::CopyScreenFrame(8, *frame));
}

// A front shows the frame due with the sound's delay, sleeps until the next frame that changed is
// due (not at every frame), and shows the newest kept when the machine is behind the host.
TEST_F(ScreenFramesTest, AFrontDrawsTheDueFrameAndWakesForTheNextChange) {
  machine::SetVgaMode(0x13, false);
  SetDac0(0, 0, 0);
  machine::StartScreenFrames();
  machine::RunUntil(RetraceTick(20));
  SetDac0(63, 0, 0);  // frame 21 differs
  machine::RunUntil(RetraceTick(30));
  FakePacing();
  const int64_t delay = 100 * kMs;  // 7 frames
  machine::SetSoundDelayNs(delay);
  const int64_t host = DueNs(kEpochNs, RetraceTick(12)) + delay + kMs;
  auto frame = std::make_unique<machine::ScreenFrame>();
  EXPECT_EQ(machine::FrameToDraw(host, *frame), DueNs(kEpochNs, RetraceTick(21)) + delay);
  EXPECT_EQ(frame->number, 12u);
  const int64_t late = DueNs(kEpochNs, RetraceTick(40)) + delay;
  EXPECT_EQ(machine::FrameToDraw(late, *frame), DueNs(kEpochNs, RetraceTick(31)) + delay)
      << "nothing changed after the newest: look again when the next one is due";
  EXPECT_EQ(frame->number, 30u) << "the machine is behind: the newest";
}

}  // namespace
