// On the live clock the host may fall behind (a busy machine, a process the scheduler did not run):
// timer interrupts then come late, never lost, and one at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "../host_test_support.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "platform/host/host.h"
#include "platform/interrupts.h"
#include "platform/ports.h"

namespace {

constexpr uint16_t kDivisor = 1193;  // about 1000 interrupts a second

int counted = 0;
int depth = 0;
int deepest = 0;
int stall_ms = 0;             // how long the next handler keeps the host busy with interrupts off
std::vector<uint64_t> edges;  // the edge each handler was told it serves
int future_edges = 0;         // handlers told of an edge machine time had not reached
int work_ms = 0;  // how long the next handler then works with interrupts on, as tick work does

uint32_t CountingHandler() {
  ++depth;
  deepest = std::max(deepest, depth);
  ++counted;
  edges.push_back(machine::State().last_delivered_edge);
  if (edges.back() > machine::Now()) future_edges++;
  if (stall_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
    stall_ms = 0;
  }
  platform::Out8(0x20, 0x20);
  platform::EnableInterrupts();  // as the player's handler does: the next one may nest
  platform::In8(0x61);           // a platform call: where a pending interrupt comes
  if (work_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(work_ms);
    work_ms = 0;
    while (std::chrono::steady_clock::now() < until) platform::In8(0x61);
  }
  --depth;
  return 0;
}

class LiveClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Boot(machine::BootOptions{machine::ClockMode::kLive});
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    counted = depth = deepest = stall_ms = 0;
    edges.clear();
    future_edges = work_ms = 0;
    platform::SetVector(8, platform::MakeHandler(CountingHandler));
    test_support::ProgramTimer(kDivisor);
    start_ = machine::Now();
  }
  // Interrupts that machine time has passed since the divisor was set, by the clock's definition.
  int Due() const { return int((machine::Now() - start_) / kDivisor); }
  // Polls as a main line does, until nothing is owed any more.
  void CatchUp() {
    for (int i = 0; i < 100000 && machine::State().timer_interrupts_owed; ++i) machine::Poll();
  }

  uint64_t start_ = 0;
};

TEST_F(LiveClockTest, AHostThatWasAwayGetsEveryInterruptItMissed) {
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // no platform call for 60 ms
  machine::Poll();
  CatchUp();
  EXPECT_GE(Due(), 55);
  EXPECT_NEAR(counted, Due(), 1);  // the one of the last edge may still be on its way
  EXPECT_EQ(machine::State().timer_interrupts_lost, 0u);
}

TEST_F(LiveClockTest, AHandlerThatTakesLongLosesNoInterrupt) {
  machine::RunUntil(machine::Now());  // nothing due yet
  stall_ms = 40;
  while (counted == 0) machine::Poll();  // the first handler keeps the host busy for 40 ms
  CatchUp();
  EXPECT_GE(Due(), 38);
  EXPECT_NEAR(counted, Due(), 1);
  EXPECT_EQ(machine::State().timer_interrupts_lost, 0u);
}

TEST_F(LiveClockTest, LateInterruptsComeOneAtATimeNotNested) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  machine::Poll();
  CatchUp();
  EXPECT_GE(counted, 25);
  // One may nest, as an interrupt falling due inside a handler does on a PC; not the backlog.
  EXPECT_LE(deepest, 2) << "a backlog of interrupts must not pile up as nested handlers";
}

TEST_F(LiveClockTest, MachineTimeKeepsToTheWallClock) {
  using Clock = std::chrono::steady_clock;
  auto wall_before_first = Clock::now();
  machine::Poll();
  auto wall_after_first = Clock::now();
  uint64_t first = machine::Now();
  while (Clock::now() - wall_before_first < std::chrono::milliseconds(200)) machine::Poll();
  auto wall_before_last = Clock::now();
  machine::Poll();
  auto wall_after_last = Clock::now();
  double machine_us = double(machine::Now() - first) * 1e6 / double(machine::kPitHz);
  auto us = [](Clock::duration d) {
    return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
  };
  // Whatever the scheduler did meanwhile, machine time passed as the wall clock did between the
  // two polls (to a PIT tick and a microsecond of rounding).
  EXPECT_GE(machine_us, us(wall_before_last - wall_after_first) - 2);
  EXPECT_LE(machine_us, us(wall_after_last - wall_before_first) + 2);
  CatchUp();
  EXPECT_NEAR(counted, Due(), 1);
}

TEST_F(LiveClockTest, AnEdgeThatFallsDueInsideAHandlerWaitsForItsEnd) {
  // Inside a handler no machine time passes on the virtual clock; on the live clock the time the
  // host takes there must not make interrupts nest (the player would let a nested one pass
  // without moving the song on, and the live song would run behind the headless one).
  machine::RunUntil(machine::Now());
  stall_ms = 5;  // the handler enables interrupts and polls only after this
  work_ms = 3;   // and then works on with interrupts on
  while (counted == 0) machine::Poll();
  CatchUp();
  EXPECT_GE(counted, 5);
  EXPECT_EQ(deepest, 1);
}

TEST_F(LiveClockTest, EachInterruptGivenLateIsDatedToItsOwnEdge) {
  // The run's drift is read from the latest interrupt delivered: its edge against when it came.
  stall_ms = 30;
  while (counted == 0) machine::Poll();
  CatchUp();
  ASSERT_GE(edges.size(), 25u);
  for (size_t i = 1; i < edges.size(); ++i) ASSERT_EQ(edges[i] - edges[i - 1], kDivisor) << i;
  EXPECT_EQ((edges[0] - start_) % kDivisor, 0u);
  EXPECT_EQ(future_edges, 0);
}

}  // namespace
