// A program that polls a port whose answer only time changes does not spin the host: on the
// virtual clock machine time jumps to the next change, on the live clock the process sleeps until
// then, a timer edge or a key. What the program sees must stay what it saw before.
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
using timer_recording::handler_ns;
using timer_recording::handler_ticks;
using timer_recording::RecordingHandler;

// Polls the status register until (status & mask) == want, as a program waiting for the display
// does; returns the reads it took.
int PollUntil(uint8_t mask, uint8_t want) {
  int reads = 1;
  while ((platform::In8(kStatus) & mask) != want) ++reads;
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

// An event source bounds a jump: a frame grabber that must see every retrace start, say.
uint64_t EveryThousandTicks(uint64_t now) {
  return (now / 1000 + 1) * 1000;
}
TEST_F(IdleVirtualTest, AnEventSourceStopsAJumpAtItsEvent) {
  machine::AddEventSource(EveryThousandTicks);
  machine::RunUntil(12345);
  machine::IdleUntil(20000);
  EXPECT_EQ(machine::Now(), 13000u);
  EXPECT_EQ(machine::NextEvent(13000), 14000u);
}

class IdleLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Boot(machine::BootOptions{machine::ClockMode::kLive});
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    timer_recording::Clear();
  }
};

// Polling the retrace for a fifth of a second with the timer at 1 kHz: each interrupt comes about
// when its edge falls due (bounded generously: the median within 2 ms), and the host does not
// spin meanwhile (a spinning host reads the register hundreds of thousands of times).
TEST_F(IdleLiveTest, AWaitWakesForEachTimerInterrupt) {
  platform::SetVector(8, platform::MakeHandler(RecordingHandler));
  ProgramTimer(kDivisor);
  const uint64_t start = machine::Now();
  int reads = 0;
  while (machine::Now() - start < machine::kPitHz / 5) {
    reads += PollUntil(kRetrace, 0);
    reads += PollUntil(kRetrace, kRetrace);
  }
  ASSERT_GE(handler_ticks.size(), 150u);
  std::vector<int64_t> late_ns;
  for (size_t i = 0; i < handler_ticks.size(); ++i) {
    const uint64_t edge = start + (i + 1) * kDivisor;
    late_ns.push_back(handler_ns[i] - machine::LiveDeadlineNs(edge));
  }
  std::nth_element(late_ns.begin(), late_ns.begin() + late_ns.size() / 2, late_ns.end());
  EXPECT_LT(late_ns[late_ns.size() / 2], 2000000) << "median lateness of the timer interrupts";
  EXPECT_LT(reads, 20000) << "the wait spun instead of sleeping";
}

// Within the stated bound on the live clock (100 us, generously 2 ms for a busy host, as a median
// over retraces): the retrace is seen soon after it begins.
TEST_F(IdleLiveTest, AWaitSeesTheRetraceSoonAfterItBegins) {
  std::vector<int64_t> late_ns;
  for (int frame = 0; frame < 15; ++frame) {
    PollUntil(kRetrace, 0);
    PollUntil(kRetrace, kRetrace);
    const int64_t seen = machine::MonotonicNs();
    const uint64_t frame_now = machine::FrameAt(machine::Now()).frame;
    late_ns.push_back(seen - machine::LiveDeadlineNs(TickOfLine(frame_now, 412)));
  }
  std::nth_element(late_ns.begin(), late_ns.begin() + late_ns.size() / 2, late_ns.end());
  EXPECT_LT(late_ns[late_ns.size() / 2], 2000000);
}

// A key typed while a program waits wakes the wait before the next timer edge (the BIOS rate,
// 55 ms away) and is in the BIOS buffer, as the keyboard interrupt would have put it.
struct KeySource {
  const char* name;
  bool window;
};
void PrintTo(const KeySource& k, std::ostream* out) { *out << k.name; }
class IdleKeyTest : public IdleLiveTest, public ::testing::WithParamInterface<KeySource> {};

TEST_P(IdleKeyTest, AKeyTypedDuringAWaitWakesIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  if (GetParam().window) {
    machine::UseWindowKeyboard();
  } else {
    machine::SetKeyInput(fds[0]);
  }
  machine::Poll();
  const uint64_t edge = machine::State().next_timer_edge;
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (GetParam().window) {
      machine::QueueWindowKey('a');
    } else {
      ASSERT_EQ(write(fds[1], "a", 1), 1);
    }
  });
  machine::IdleUntil(machine::Now() + machine::kPitHz);
  const uint64_t woke = machine::Now();
  typist.join();
  EXPECT_LT(woke, edge) << "the wait slept on to the timer edge";
  EXPECT_NE(machine::MemWord(machine::kBdaKeyboardHead),
            machine::MemWord(machine::kBdaKeyboardTail))
      << "the key is not in the BIOS buffer";
  close(fds[0]);
  close(fds[1]);
}

INSTANTIATE_TEST_SUITE_P(Sources, IdleKeyTest,
                         ::testing::Values(KeySource{"terminal", false}, KeySource{"window", true}),
                         [](const ::testing::TestParamInfo<KeySource>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
