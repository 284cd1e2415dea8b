// On the live clock a child program that waits across timer edges (the retrace, a key) leaves the
// wait to its parent, which runs the timer handler at each edge itself: the interrupts keep their
// pace, the child sees what it would have seen, and the CPU changes hands about twice a frame
// instead of twice an interrupt.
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

using timer_recording::handler_ns;
using timer_recording::handler_ticks;
using timer_recording::RecordingHandler;

class IdleInParentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = spine_test::fs::current_path();
    spine_test::fs::current_path(c_.Path());
    machine::Boot(machine::BootOptions{machine::ClockMode::kLive});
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

  // Runs the child waiting for `what`; a child still running after five seconds is ended (its
  // wait never ended). Returns what it wrote.
  std::string RunChild(const char* what) {
    setenv("IDLE_CHILD_WAIT", what, 1);
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 500 && !done; ++i)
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

// Twenty frames of retrace waits: the child sees the retraces (a few may be lost to a busy host
// that does not run us for that long; a wait handed back a frame late would lose every other
// one), the timer edges on the way got their interrupts at the edge's machine time (bar those a
// busy host made late) and about when they fell due, and the CPU changed hands a few times a
// frame, not twice for each of the some 280 interrupts.
TEST_F(IdleInParentTest, TheParentServesTheInterruptsWhileTheChildWaitsForTheRetrace) {
  const uint64_t hand_overs_before = machine::State().hand_over.count;
  std::istringstream log(RunChild("retrace"));
  const uint64_t hand_overs = machine::State().hand_over.count - hand_overs_before;

  std::vector<uint64_t> frames;
  std::string word;
  uint64_t frame = 0, line = 0;
  while (log >> word >> frame >> word >> line) frames.push_back(frame);
  ASSERT_EQ(frames.size(), 20u);
  EXPECT_LE(frames.back() - frames.front(), 19u + 5u) << "frames the child did not see";
  // A wake-up later than a whole frame answers as of the retrace waited for, while the frame the
  // child notes is the one machine time has reached: the next retrace may then note it again.
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i], frames[i - 1]);

  ASSERT_GE(handler_ticks.size(), 250u) << "interrupts missing while the child waited";
  size_t off_edge = 0;
  std::vector<int64_t> late_ns;
  for (size_t i = 1; i < handler_ticks.size(); ++i) {
    if ((handler_ticks[i] - handler_ticks[0]) % kDivisor) ++off_edge;  // an owed one, given late
    late_ns.push_back(handler_ns[i] - machine::LiveDeadlineNs(handler_ticks[i]));
  }
  EXPECT_LE(off_edge, handler_ticks.size() / 4);
  std::nth_element(late_ns.begin(), late_ns.begin() + late_ns.size() / 2, late_ns.end());
  EXPECT_LT(late_ns[late_ns.size() / 2], 2000000) << "median lateness of the timer interrupts";
  EXPECT_LT(hand_overs, handler_ticks.size() / 4) << "the CPU went to the child at the interrupts";
}

// A key typed while the child's wait is with its parent ends the wait: the child takes the key.
TEST_F(IdleInParentTest, AKeyEndsTheWaitTheParentHolds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved_input = dup(0);
  dup2(fds[0], 0);  // the child reads its keys from the same input as the parent
  machine::SetKeyInput(0);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(write(fds[1], "k", 1), 1);
  });
  const std::string log = RunChild("key");
  typist.join();
  dup2(saved_input, 0);
  close(saved_input);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(log, "key 107\n");
  EXPECT_GE(handler_ticks.size(), 30u) << "interrupts missing while the child waited";
}

// A child that takes the timer interrupt itself sees its handler's work at the first interrupt, as
// it would on the machine: the wait its parent holds ends there, not at the retrace some 13
// interrupts later. (A host that ran us late gives the interrupts it owes back to back, so a few
// may have run by the time the child looks.)
TEST_F(IdleInParentTest, AHandlerOfTheChildEndsTheWaitAtItsInterrupt) {
  std::istringstream log(RunChild("own-timer"));
  std::string word;
  int handler_runs = 0, retrace = -1;
  ASSERT_TRUE(log >> word >> handler_runs >> word >> retrace);
  EXPECT_EQ(retrace, 0) << "the wait went on to the retrace";
  EXPECT_GE(handler_runs, 1);
  EXPECT_LE(handler_runs, 5) << "the wait went on past the first interrupt";
}

}  // namespace
