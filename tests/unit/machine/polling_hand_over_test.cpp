// A child program that polls the VGA status across timer edges hands its polling to its parent,
// which takes the timer interrupts anyway: the parent runs the polling on, read for read, and hands
// the CPU back once a frame instead of twice an interrupt. The child must see what it would have
// seen, at the very tick, and every interrupt must come at its edge: all of it on machine time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "../host_test_support.h"
#include "../launcher/spine_test_support.h"
#include "machine/child_process.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "timer_recording.h"

namespace {

constexpr uint16_t kDivisor = 1193;  // about 1000 interrupts a second

using timer_recording::handler_ticks;
using timer_recording::RecordingHandler;

class PollingHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = spine_test::fs::current_path();
    spine_test::fs::current_path(c_.Path());
    machine::Boot(machine::BootOptions{machine::ClockMode::kVirtual});
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    platform::host::SetExitHandler(test_support::ThrowProgramEnded);
    timer_recording::Clear();
    platform::SetVector(8, platform::MakeHandler(RecordingHandler));
    test_support::ProgramTimer(kDivisor);
    spine_test::CopyProgram(spine_test::TestProgram("idle_child"), c_.Path() / "idle.exe");
    setenv("IDLE_CHILD_LOG", (c_.Path() / "log.txt").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("IDLE_CHILD_WAIT");
    unsetenv("IDLE_CHILD_LOG");
    spine_test::fs::current_path(old_cwd_);
  }

  // Runs the child waiting for `what`; a child still running after a minute is ended (its wait
  // never ended). Returns what it wrote.
  std::string RunChild(const char* what) {
    setenv("IDLE_CHILD_WAIT", what, 1);
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 6000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done && machine::WaitedChildPid()) kill(machine::WaitedChildPid(), SIGKILL);
    });
    platform::Exec("idle.exe", "");
    done = true;
    watchdog.join();
    return spine_test::ReadFile(c_.Path() / "log.txt");
  }

 private:
  spine_test::TempFolder c_;
  spine_test::fs::path old_cwd_;
};

// The VGA's 70 Hz frame as the card documents it: 25.175 MHz dots, 800 dots a line, 449 lines,
// the vertical retrace from line 412. The first PIT tick (1193182 Hz) of a frame's retrace.
uint64_t RetraceTick(uint64_t frame) {
  const unsigned __int128 dot = (unsigned __int128)(frame * 449 + 412) * 800;
  return uint64_t((dot * 1193182 + 25175000 - 1) / 25175000);
}

// Twenty frames of retrace waits: the child sees every retrace begin at its first tick, every
// timer edge on the way got its interrupt at the edge, and the CPU changed hands a few times a
// frame, not twice for each of the some 280 interrupts.
TEST_F(PollingHandOverTest, TheChildSeesEachRetraceAtItsTickAndEveryEdgeGetsItsInterrupt) {
  const uint64_t first_edge = machine::Now() + kDivisor;
  const uint64_t hand_overs_before = machine::State().hand_over.count;
  std::istringstream log(RunChild("retrace"));
  const uint64_t hand_overs = machine::State().hand_over.count - hand_overs_before;

  std::vector<uint64_t> frames, ticks;
  std::string word;
  uint64_t frame = 0, line = 0, tick = 0;
  while (log >> word >> frame >> word >> line >> word >> tick) {
    frames.push_back(frame);
    ticks.push_back(tick);
  }
  ASSERT_EQ(frames.size(), 20u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i], frames[0] + i) << "a frame the child did not see";
    EXPECT_EQ(ticks[i], RetraceTick(frames[i])) << "frame " << frames[i];
  }

  // Every edge up to the child's end, each at its tick.
  const uint64_t edges = (machine::Now() - first_edge) / kDivisor + 1;
  ASSERT_GE(handler_ticks.size(), 250u);
  EXPECT_EQ(handler_ticks.size(), edges);
  for (size_t i = 0; i < handler_ticks.size(); ++i)
    ASSERT_EQ(handler_ticks[i], first_edge + i * kDivisor) << "interrupt " << i;
  EXPECT_LT(hand_overs, 8u * 20u) << "the CPU went to the child at the interrupts";
}

// A child that takes the timer interrupt itself sees its handler's work at the first interrupt, as
// it would on the machine: the polling its parent runs ends there, not at the retrace some 13
// interrupts later.
TEST_F(PollingHandOverTest, AHandlerOfTheChildEndsThePollingAtItsInterrupt) {
  std::istringstream log(RunChild("own-timer"));
  std::string word;
  int handler_runs = 0, retrace = -1;
  ASSERT_TRUE(log >> word >> handler_runs >> word >> retrace);
  EXPECT_EQ(retrace, 0) << "the polling went on to the retrace";
  EXPECT_EQ(handler_runs, 1) << "the polling went on past the first interrupt";
}

}  // namespace
