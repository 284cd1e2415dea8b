// Every frame the VGA shows, as the video gets them: one per retrace start that machine time
// crosses, numbered from the frame whose scan-out starts at time 0, holding the screen as it was
// when the retrace began.
#include "machine/frame_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "../host_test_support.h"
#include "machine/machine.h"
#include "machine/vga.h"

namespace {

// The retrace of frame k starts at dot (449k + 412) x 800 of the 25.175 MHz dot clock: the first
// PIT tick (1193182 Hz) at or after it.
uint64_t RetraceTick(uint64_t frame) {
  const unsigned __int128 dots = (unsigned __int128)(frame * 449 + 412) * 800;
  return uint64_t((dots * 1193182 + 25175000 - 1) / 25175000);
}

class FrameCaptureTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_EQ(pipe(fds_), 0);
    reader_ = std::thread([this] {
      auto frame = std::make_unique<machine::VgaFrame>();
      while (machine::ReadVgaFrame(fds_[0], *frame) == machine::FrameRead::kFrame)
        frames_.push_back(*frame);
    });
    machine::StartFrameCapture(fds_[1]);
  }
  void TearDown() override { Frames(); }
  // Ends the capture and gives what came.
  const std::vector<machine::VgaFrame>& Frames() {
    if (reader_.joinable()) {
      machine::StopFrameCapture();
      reader_.join();
      close(fds_[0]);
      close(fds_[1]);
    }
    return frames_;
  }
  static void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    machine::VgaState& vga = machine::Vga();
    vga.dac[index][0] = r;
    vga.dac[index][1] = g;
    vga.dac[index][2] = b;
  }

  int fds_[2];
  std::thread reader_;
  std::vector<machine::VgaFrame> frames_;
};

TEST_F(FrameCaptureTest, OneFramePerRetraceStartInOrder) {
  machine::RunUntil(RetraceTick(0) - 1);  // just before the first retrace: nothing yet
  machine::RunUntil(RetraceTick(9));      // ten retraces begin
  machine::RunUntil(RetraceTick(10) - 1);
  const auto& frames = Frames();
  ASSERT_EQ(frames.size(), 10u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].number, i);
}

TEST_F(FrameCaptureTest, FramesComeWhicheverWayTimeMoves) {
  // Small steps (a program's port reads), one long jump (a wait), and timer interrupts between.
  while (machine::Now() < RetraceTick(3)) machine::Spend(1);
  machine::RunUntil(RetraceTick(40) + 5);
  machine::RunTimerInterrupts(20);  // the BIOS rate: about 18.2 a second, some frames each
  const uint64_t end = machine::Now();
  uint64_t expected = 0;
  while (RetraceTick(expected) <= end) ++expected;
  const auto& frames = Frames();
  ASSERT_EQ(frames.size(), expected);
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i].number, i);
}

// A program that waits for the retrace and then changes the palette is seen in the next frame;
// a change made just before a retrace is in the frame of that retrace.
TEST_F(FrameCaptureTest, APaletteChangeShowsInTheFrameWhoseRetraceFollowsIt) {
  machine::SetVgaMode(0x13, false);  // memory all 0: every pixel shows DAC entry 0
  SetDac(0, 0, 0, 0);
  machine::RunUntil(RetraceTick(2));  // frames 0..2 black
  SetDac(0, 63, 0, 0);                // red right at the retrace of frame 2
  machine::RunUntil(RetraceTick(4) - 1);
  SetDac(0, 0, 63, 0);  // green one tick before the retrace of frame 4
  machine::RunUntil(RetraceTick(4));
  const auto& frames = Frames();
  ASSERT_EQ(frames.size(), 5u);
  const machine::Rgb black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0};
  const machine::Rgb expected[5] = {black, black, black, red, green};
  for (int i = 0; i < 5; ++i) {
    machine::ScreenImage picture = machine::RenderFrame(frames[i]);
    ASSERT_EQ(picture.width, 320);
    EXPECT_EQ(picture.At(0, 0), expected[i]) << "frame " << i;
    EXPECT_EQ(picture.At(319, 199), expected[i]) << "frame " << i;
  }
}

// The frame is the screen as the window and the pictures at the cues draw it: text through the
// VGA font, mode 13h pixel for pixel.
TEST_F(FrameCaptureTest, AFrameIsThePictureOfTheScreenAtItsRetrace) {
  test_support::PutCell(0, 0, 'A', 0x1E);
  test_support::PutCell(24, 79, 0xDB, 0x4F);
  machine::ScreenImage text = machine::RenderScreen();
  machine::RunUntil(RetraceTick(0));
  machine::SetVgaMode(0x13, false);
  for (uint32_t i = 0; i < 64000; ++i) machine::SetMemByte(0xA0000 + i, uint8_t(i * 7 + i / 320));
  machine::ScreenImage graphics = machine::RenderScreen();
  machine::RunUntil(RetraceTick(1));
  const auto& frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(machine::RenderFrame(frames[0]) == text);
  EXPECT_TRUE(machine::RenderFrame(frames[1]) == graphics);
}

}  // namespace
