#include "machine/timer.h"

#include <gtest/gtest.h>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "machine/cpu.h"
#include "machine/port_bus.h"
#include "platform/interrupts.h"
#include "platform/ports.h"

namespace {

using TimerTest = test_support::MachineTest;

int counted = 0;
uint32_t CountingHandler() {
  ++counted;
  platform::Out8(0x20, 0x20);
  return 0;
}

using test_support::ProgramTimer;

TEST_F(TimerTest, Divisor1193GivesAbout1000InterruptsPerSecond) {
  counted = 0;
  platform::SetVector(8, platform::MakeHandler(CountingHandler));
  ProgramTimer(1193);
  machine::RunUntil(machine::Now() + machine::kPitHz * 2);
  EXPECT_NEAR(counted / 2.0, 1000.15, 0.6);
}

TEST_F(TimerTest, BiosHandlerKeepsTheTickCount) {
  machine::RunUntil(machine::Now() + machine::kPitHz * 10);
  EXPECT_NEAR(machine::BiosTickCount(), 182, 1);
}

TEST_F(TimerTest, DisabledInterruptsHoldTheTimerOffUntilEnabled) {
  counted = 0;
  platform::SetVector(8, platform::MakeHandler(CountingHandler));
  ProgramTimer(1193);
  platform::DisableInterrupts();
  machine::RunUntil(machine::Now() + 1193 * 5);
  EXPECT_EQ(counted, 0);
  platform::EnableInterrupts();
  EXPECT_EQ(counted, 1);  // the controller latched one request; the rest were lost
}

TEST_F(TimerTest, NoNewInterruptUntilEndOfInterrupt) {
  static int entries = 0;
  entries = 0;
  platform::SetVector(8, platform::MakeHandler([]() -> uint32_t {
    ++entries;
    return 0;  // never acknowledges
  }));
  ProgramTimer(1193);
  machine::RunTimerInterrupts(5);
  EXPECT_EQ(entries, 1);
}

TEST_F(TimerTest, ChainedHandlerRunsAfterTheBody) {
  static std::vector<int> order;
  order.clear();
  static uint32_t bios;
  bios = platform::GetVector(8);
  platform::SetVector(8, platform::MakeHandler([]() -> uint32_t {
    order.push_back(1);
    return bios;  // jump on to the BIOS clock, which acknowledges
  }));
  uint32_t before = machine::BiosTickCount();
  machine::RunTimerInterrupts(3);
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(machine::BiosTickCount(), before + 3);
}

TEST_F(TimerTest, UnclaimedPortsReadAllOnesAndRecordInOrder) {
  machine::StartPortRecording();
  EXPECT_EQ(platform::In8(0x300), 0xFF);
  EXPECT_EQ(platform::In16(0x302), 0xFFFF);
  platform::Out16(0x304, 0x1234);
  const std::vector<machine::PortAccess> expected = {
      {0x300, 0xFF, 8, false}, {0x302, 0xFFFF, 16, false}, {0x304, 0x1234, 16, true}};
  EXPECT_EQ(machine::RecordedPortAccesses(), expected);
}

}  // namespace
