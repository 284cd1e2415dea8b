// A live run is the virtual clock paced by the host's: machine time never runs further ahead of the
// host than the lookahead, catches up without sleeping when the host was slow, and whatever the
// host does, every timer interrupt comes at its edge's machine time. The bounds below hold on a busy
// host by design: a busy host only makes the machine's lead smaller and the run longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "../host_test_support.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "platform/host/host.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "timer_recording.h"

namespace {

constexpr uint16_t kDivisor = 1193;  // about 1000 interrupts a second
constexpr int64_t kMs = 1000000;
// Between two looks at the host's clock machine time moves 2 ms, and a step of the test 0.5 ms.
constexpr int64_t kLookSlackNs = 3 * kMs;

using timer_recording::handler_ticks;

int stall_ms = 0;  // how long the next handler keeps the host busy
platform::FarPtr StallingHandler() {
  handler_ticks.push_back(machine::Now());
  if (stall_ms) std::this_thread::sleep_for(std::chrono::milliseconds(std::exchange(stall_ms, 0)));
  platform::Out8(0x20, 0x20);
  return platform::kReturnFromInterrupt;
}

class PacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Boot(machine::BootOptions{machine::ClockMode::kLive});
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    timer_recording::Clear();
    stall_ms = 0;
    platform::SetVector(8, platform::MakeHandler(StallingHandler));
    test_support::ProgramTimer(kDivisor);
    first_edge_ = machine::Now() + kDivisor;
  }
  // Runs machine time on by `ticks` in steps of half a millisecond, as a program spends it; returns
  // the furthest machine time was ahead of the host's clock after a step.
  int64_t RunFor(uint64_t ticks) {
    int64_t worst_lead = INT64_MIN;
    const uint64_t until = machine::Now() + ticks;
    while (machine::Now() < until) {
      machine::Spend(600);
      if (machine::PacingStarted())
        worst_lead = std::max(worst_lead, machine::HostTimeOf(machine::Now()) - machine::MonotonicNs());
    }
    return worst_lead;
  }
  // Every edge machine time has passed got its interrupt, at the edge.
  void ExpectEveryInterruptAtItsEdge() {
    ASSERT_EQ(handler_ticks.size(), (machine::Now() - first_edge_) / kDivisor + 1);
    for (size_t i = 0; i < handler_ticks.size(); ++i)
      ASSERT_EQ(handler_ticks[i], first_edge_ + i * kDivisor) << "interrupt " << i;
    EXPECT_EQ(machine::State().timer_interrupts_lost, 0u);
  }

  uint64_t first_edge_ = 0;
};

TEST_F(PacingTest, MachineTimeNeverRunsAheadOfTheHostBeyondTheLookahead) {
  const int64_t start_ns = machine::MonotonicNs();
  const uint64_t start = machine::Now();
  const int64_t worst_lead = RunFor(machine::kPitHz / 4);
  const int64_t host_ns = machine::MonotonicNs() - start_ns;
  const int64_t machine_ns = int64_t((machine::Now() - start) * 1000000000 / machine::kPitHz);
  EXPECT_LE(worst_lead, machine::kLookaheadNs + kLookSlackNs);
  EXPECT_GE(host_ns, machine_ns - machine::kLookaheadNs - kLookSlackNs)
      << "a quarter second of machine time went by faster on the host";
  EXPECT_GT(machine::State().pacing.sleeps, 0u);
  ExpectEveryInterruptAtItsEdge();
}

// A handler that keeps the host busy for 60 ms (more than the lookahead of two frames) puts the
// machine behind: it goes on without sleeping until it is back in step, and no interrupt moves in
// machine time.
TEST_F(PacingTest, BehindTheHostTheMachineCatchesUpWithoutSleeping) {
  RunFor(machine::kPitHz / 50);
  stall_ms = 60;
  const uint64_t sleeps_before = machine::State().pacing.sleeps;
  RunFor(kDivisor * 2);  // the stall
  RunFor(machine::kPitHz / 100);  // 10 ms of machine time: well inside what it owes
  EXPECT_EQ(machine::State().pacing.sleeps, sleeps_before) << "slept while behind";
  EXPECT_GE(machine::State().pacing.worst_behind_ns, 25 * kMs);
  EXPECT_GT(machine::State().pacing.behind_ticks, 0u);
  const int64_t lead_after = RunFor(machine::kPitHz / 5);  // back in step, and paced again
  EXPECT_LE(lead_after, machine::kLookaheadNs + kLookSlackNs);
  EXPECT_GT(machine::State().pacing.sleeps, sleeps_before);
  ExpectEveryInterruptAtItsEdge();
}

// So far behind that catching up would race through what the person missed (a stopped process):
// pacing begins anew from where the machine is.
TEST_F(PacingTest, FarBehindPacingBeginsAnewFromWhereTheMachineIs) {
  RunFor(machine::kPitHz / 50);
  std::this_thread::sleep_for(std::chrono::nanoseconds(machine::kMostBehindNs + 100 * kMs));
  RunFor(kDivisor * 3);
  EXPECT_EQ(machine::State().pacing.restarts, 1u);
  const int64_t lead = machine::HostTimeOf(machine::Now()) - machine::MonotonicNs();
  EXPECT_GT(lead, -machine::kMostBehindNs / 2) << "it still owes the time it was stopped";
  ExpectEveryInterruptAtItsEdge();
}

// Pacing from a later moment: machine time runs unpaced to it, then keeps to the host from there.
TEST_F(PacingTest, PacingFromALaterMomentRunsUnpacedToIt) {
  const uint64_t from = machine::Now() + machine::kPitHz * 2;
  machine::StartPacing(from);
  machine::RunUntil(from - 1);
  EXPECT_FALSE(machine::PacingStarted());
  EXPECT_EQ(machine::State().pacing.sleeps, 0u) << "paced before the start";
  const int64_t worst_lead = RunFor(machine::kPitHz / 5);
  EXPECT_TRUE(machine::PacingStarted());
  EXPECT_LE(worst_lead, machine::kLookaheadNs + kLookSlackNs);
  ExpectEveryInterruptAtItsEdge();
}

}  // namespace
