// The steps parts of the virtual PC leave for a signal: each fatal-signal step added runs once,
// a removed one not at all, and the interrupt step is the one set last.
#include "machine/signal_steps.h"

#include <gtest/gtest.h>

namespace {

int screen_steps = 0, mode_steps = 0;
void LeaveScreen() {
  ++screen_steps;
}
void RestoreModes() {
  ++mode_steps;
}

TEST(SignalSteps, EachFatalStepAddedRunsOnceUntilRemoved) {
  machine::AddFatalSignalStep(LeaveScreen);
  machine::AddFatalSignalStep(RestoreModes);
  machine::AddFatalSignalStep(LeaveScreen);  // a front started twice
  machine::RunFatalSignalSteps();
  EXPECT_EQ(screen_steps, 1);
  EXPECT_EQ(mode_steps, 1);
  machine::RemoveFatalSignalStep(LeaveScreen);
  machine::RunFatalSignalSteps();
  EXPECT_EQ(screen_steps, 1);
  EXPECT_EQ(mode_steps, 2);
}

TEST(SignalSteps, TheInterruptStepIsTheOneSetLast) {
  EXPECT_EQ(machine::InterruptSignalStep(), nullptr);
  machine::SetInterruptSignalStep(LeaveScreen);
  machine::SetInterruptSignalStep(RestoreModes);
  EXPECT_EQ(machine::InterruptSignalStep(), &RestoreModes);
  machine::SetInterruptSignalStep(nullptr);
  EXPECT_EQ(machine::InterruptSignalStep(), nullptr);
}

}  // namespace
