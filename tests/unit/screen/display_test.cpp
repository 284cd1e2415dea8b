// Display services: retrace waits in machine time, the VGA test, the text screen record.
#include "screen/display.h"

#include <gtest/gtest.h>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "machine/cpu.h"
#include "machine/port_bus.h"
#include "machine/vga.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/interrupts.h"

namespace {

class DisplayTest : public test_support::MachineTest {};

// Starting 200 units past the start of retrace 4, the wait must end exactly when retrace 5 starts,
// not at some point inside it.
TEST_F(DisplayTest, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  machine::RunUntil(machine::RetraceStart(4) + 200);
  screen::WaitRetrace();
  EXPECT_EQ(machine::Now(), machine::RetraceStart(5));
}

TEST_F(DisplayTest, WaitRetraceDuringARetraceLetsItRunOutFirst) {
  // Only 10 units into retrace 4, so the wait first has to see this retrace end before it looks
  // for the next one.
  machine::RunUntil(machine::RetraceStart(4) + 10);
  // This pins the starting point inside a retrace, so the test really takes the run-out path and
  // cannot quietly become the test above.
  ASSERT_TRUE(machine::InputStatusAt(machine::Now()) & machine::kStatusRetrace);
  screen::WaitRetrace();
  EXPECT_EQ(machine::Now(), machine::RetraceStart(5));
  // This call is made at the exact start of retrace 5, which is still inside it, so it waits for
  // retrace 6.
  screen::WaitRetrace();
  EXPECT_EQ(machine::Now(), machine::RetraceStart(6))
      << "called at a retrace's start, it waits for the next";
}

// A status register that never changes: the wait ends by its bound, the same way every time.
struct DeadDisplayCase {
  const char* name;
  // The fixed byte that port 0x3DA returns on every read; 0xFF sets every bit, the retrace bit
  // among them.
  uint8_t status;
  // False disables interrupts, so the BIOS clock stops and only the count of reads can end the
  // wait.
  bool interrupts;
};

class DeadDisplay : public DisplayTest, public ::testing::WithParamInterface<DeadDisplayCase> {};

TEST_P(DeadDisplay, WaitRetraceGivesUpAfterABoundedWaitInMachineTime) {
  const DeadDisplayCase& c = GetParam();
  // Two runs from the same fresh state, compared to show the wait always ends after the same
  // machine time.
  uint64_t took[2];
  for (uint64_t& t : took) {
    // SetUp is called again each pass, so the second run starts from the same machine state and
    // clock as the first.
    SetUp();
    // Static because the port lambdas capture nothing, so they can only reach the value through a
    // static.
    static uint8_t status;
    status = c.status;
    // Only the status port is taken over, and writes to it are dropped.
    machine::ClaimPorts(
        0x3DA, 0x3DA,
        machine::PortDevice{[](uint16_t) { return status; }, [](uint16_t, uint8_t) {}});
    if (!c.interrupts) platform::DisableInterrupts();
    uint64_t start = machine::Now();
    screen::WaitRetrace();
    t = machine::Now() - start;
  }
  EXPECT_EQ(took[0], took[1]);
  if (c.interrupts) {
    // Three BIOS clock ticks at most: well past any real frame, well under a second.
    EXPECT_GT(took[0], 2 * 65536u);
    EXPECT_LE(took[0], 3 * 65536u + 256);
  } else {
    EXPECT_EQ(took[0], (1u << 21) + 1)
        << "with the clock standing still, a count of reads (and the first one)";
  }
}

// AlwaysInRetrace tests the wait for a retrace to run out, and the other two test the wait for one
// to begin.
INSTANTIATE_TEST_SUITE_P(Statuses, DeadDisplay,
                         ::testing::Values(DeadDisplayCase{"AlwaysInRetrace", 0xFF, true},
                                           DeadDisplayCase{"NeverInRetrace", 0x00, true},
                                           DeadDisplayCase{"NeverInRetraceInterruptsOff", 0x00,
                                                           false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, DetectVgaAcceptsDisplayCodesSevenToTwelve) {
  struct Case {
    uint8_t code;
    bool vga;
  };
  // These codes check both edges of the accepted range: 6 and 7 at the bottom, 0x0C and 0x0D at
  // the top.
  for (Case c : {Case{8, true}, Case{7, true}, Case{0x0C, true}, Case{0x0D, false}, Case{4, false},
                 Case{0, false}, Case{6, false}}) {
    machine::Vga().display_combination = c.code;
    EXPECT_EQ(screen::DetectVga(), c.vga) << "code " << int(c.code);
  }
}

TEST_F(DisplayTest, StartVgaTestRecordsTheResult) {
  // VgaPresent is cleared first, so a true result afterwards shows that StartVgaTest set it.
  screen::VgaPresent = false;
  screen::StartVgaTest();
  EXPECT_TRUE(screen::VgaPresent);
}

TEST_F(DisplayTest, InitTextScreenRecordsAColourScreen) {
  platform::ConsoleStart();
  screen::InitTextScreen();
  EXPECT_TRUE(screen::ColorText);
  // Colour text memory is at B800:0000; the mode-7 test below expects B000:0000 instead.
  EXPECT_EQ(screen::TextVideo, platform::MakeFar(0xB800, 0));
  EXPECT_EQ(screen::ScreenColumns, 80);
  EXPECT_EQ(screen::ScreenRows, 25);
  EXPECT_EQ(screen::StartMode, 3);
}

TEST_F(DisplayTest, InitTextScreenInModeSevenUsesMonochromeMemory) {
  // The mode is set before ConsoleStart, so the console and InitTextScreen both find mode 7
  // already in place.
  platform::BiosSetVideoMode(7);
  platform::ConsoleStart();
  screen::InitTextScreen();
  EXPECT_FALSE(screen::ColorText);
  EXPECT_EQ(screen::TextVideo, platform::MakeFar(0xB000, 0));
  EXPECT_EQ(screen::StartMode, 7);
}

TEST_F(DisplayTest, SetVideoModeThreeClearsTheScreenAndHomesTheCursor) {
  platform::ConsoleStart();
  platform::ConsoleWrite("some text");
  platform::ConsoleWriteLine();
  screen::SetVideoMode(3);
  EXPECT_EQ(test_support::ScreenRow(0), "");
  // A cursor word of 0 means row 0, column 0.
  EXPECT_EQ(machine::MemWord(machine::kBdaCursorPosition), 0);
  EXPECT_EQ(machine::MemByte(machine::kBdaVideoMode), 3);
}

}  // namespace
