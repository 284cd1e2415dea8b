// A program that polls a port whose answer only time changes does not spin the host: machine time
// jumps to the next change, and a paced run sleeps only where pacing says so. What the program sees
// must stay what it saw before.
#include "machine/idle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/vga.h"
#include "platform/bios.h"
#include "platform/host/host.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "timer_recording.h"

namespace {

constexpr uint16_t kStatus = 0x3DA;
constexpr uint8_t kRetrace = 0x08;
constexpr uint8_t kNotDisplaying = 0x01;
constexpr uint16_t kDivisor = 1193;  // about 1000 interrupts a second

// The VGA's 70 Hz frame as the card documents it: 25.175 MHz dots, 800 dots a line (640 shown),
// 449 lines (400 shown), vertical retrace on lines 412 and 413. The first PIT tick (1193182 Hz)
// that shows a dot.
uint64_t TickOfDot(uint64_t dot) {
  return uint64_t(((unsigned __int128)dot * 1193182 + 25175000 - 1) / 25175000);
}
uint64_t TickOfLine(uint64_t frame, uint64_t line, uint64_t dot = 0) {
  return TickOfDot((frame * 449 + line) * 800 + dot);
}

using test_support::ProgramTimer;
using timer_recording::handler_ticks;
using timer_recording::RecordingHandler;

// Polls the status register until (status & mask) == want, as a program waiting for the display
// does; returns the reads it took.
int PollUntil(uint8_t mask, uint8_t want) {
  int reads = 1;
  platform::WatchPortBits(kStatus, mask);
  while ((platform::In8(kStatus) & mask) != want) ++reads;
  platform::WatchPortBits(kStatus, 0);
  return reads;
}

class IdleVirtualTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    test_support::MachineTest::SetUp();
    timer_recording::Clear();
  }
};

struct EdgeCase {
  const char* name;
  uint8_t mask;
  uint8_t want;  // the answer the loop waits for
  uint64_t from_frame, from_line, from_dot;  // where the loop starts, not yet seeing it
  uint64_t frame, line, dot;                 // where the documented timing says it comes
};

void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class IdleEdgeTest : public IdleVirtualTest, public ::testing::WithParamInterface<EdgeCase> {};

// Each change comes at the very tick the frame timing gives it (the bound: 0 ticks, the same tick
// as stepping one tick per read), after far fewer reads than ticks.
TEST_P(IdleEdgeTest, APollingLoopSeesTheChangeAtItsTick) {
  const EdgeCase& c = GetParam();
  const uint64_t expected = TickOfLine(c.frame, c.line, c.dot);
  machine::RunUntil(TickOfLine(c.from_frame, c.from_line, c.from_dot));
  const uint64_t before = machine::Now();
  const int reads = PollUntil(c.mask, c.want);
  EXPECT_EQ(machine::Now(), expected) << c.name;
  EXPECT_LE(reads, 2 + int(expected - before) / 4)
      << c.name << ": the loop stepped time tick by tick";
}

INSTANTIATE_TEST_SUITE_P(
    Edges, IdleEdgeTest,
    ::testing::Values(
        EdgeCase{"retrace begins", kRetrace, kRetrace, 5, 100, 3, 5, 412, 0},
        EdgeCase{"retrace ends", kRetrace, 0, 5, 412, 9, 5, 414, 0},
        EdgeCase{"line shown", kNotDisplaying, kNotDisplaying, 5, 37, 11, 5, 37, 640},
        EdgeCase{"next line begins", kNotDisplaying, 0, 5, 37, 700, 5, 38, 0},
        EdgeCase{"frame begins", kNotDisplaying, 0, 4, 430, 0, 5, 0, 0}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) {
      std::string name = info.param.name;
      std::replace_if(name.begin(), name.end(), [](char ch) { return !isalnum(ch); }, '_');
      return name;
    });

// A jump never passes a timer edge: each handler begins at its edge, as when time is stepped.
TEST_F(IdleVirtualTest, TimerInterruptsComeAtTheirEdgesWhileAProgramWaits) {
  platform::SetVector(8, platform::MakeHandler(RecordingHandler));
  ProgramTimer(kDivisor);
  const uint64_t first_edge = machine::Now() + kDivisor;
  for (int frame = 0; frame < 10; ++frame) {
    PollUntil(kRetrace, 0);
    PollUntil(kRetrace, kRetrace);
  }
  ASSERT_GE(handler_ticks.size(), 100u);
  for (size_t i = 0; i < handler_ticks.size(); ++i)
    ASSERT_EQ(handler_ticks[i], first_edge + i * kDivisor) << "interrupt " << i;
}

// Polling the keyboard with nothing typed: time goes from one timer edge to the next in a couple of
// polls (at 12 ticks a poll it would take about a hundred), and each interrupt keeps its edge.
TEST_F(IdleVirtualTest, PollingAnEmptyKeyboardGoesFromEdgeToEdge) {
  machine::SetKeyInput(-1);
  platform::SetVector(8, platform::MakeHandler(RecordingHandler));
  ProgramTimer(kDivisor);
  const uint64_t first_edge = machine::Now() + kDivisor;
  int polls = 0;
  while (handler_ticks.size() < 20) {
    EXPECT_FALSE(platform::BiosKeyWaiting());
    ++polls;
  }
  EXPECT_LE(polls, 2 * 20 + 2);
  for (size_t i = 0; i < handler_ticks.size(); ++i)
    ASSERT_EQ(handler_ticks[i], first_edge + i * kDivisor) << "interrupt " << i;
}

// Paced, a program polling the retrace with the timer at 1 kHz lets the host sleep about once a
// frame (the lookahead), not at every interrupt, and each interrupt still comes at its edge.
TEST(IdlePacedTest, APacedRetraceWaitSleepsAboutOnceAFrame) {
  machine::Boot(machine::BootOptions{machine::ClockMode::kLive});
  machine::SetKeyInput(-1);
  platform::host::ClearExitProcs();
  timer_recording::Clear();
  platform::SetVector(8, platform::MakeHandler(RecordingHandler));
  ProgramTimer(kDivisor);
  const uint64_t first_edge = machine::Now() + kDivisor;
  int reads = 0;
  for (int frame = 0; frame < 20; ++frame) {
    reads += PollUntil(kRetrace, 0);
    reads += PollUntil(kRetrace, kRetrace);
  }
  const uint64_t sleeps = machine::State().pacing.sleeps;
  EXPECT_GE(sleeps, 5u) << "it did not keep to the host's clock";
  EXPECT_LE(sleeps, 25u) << "it slept more often than once a frame";
  // The program's own process takes the interrupts: the polling comes back to it at each of them
  // (some 14 a frame), not at each of the some 900 changes of the display bit.
  EXPECT_LT(reads, 20 * 40) << "the program read on instead of the machine running its polling on";
  ASSERT_GE(handler_ticks.size(), 270u);
  for (size_t i = 0; i < handler_ticks.size(); ++i)
    ASSERT_EQ(handler_ticks[i], first_edge + i * kDivisor) << "interrupt " << i;
}

}  // namespace
