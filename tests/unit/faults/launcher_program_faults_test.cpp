// The launcher as a real program (build/bin/launch) started on the test's own virtual PC, the way
// a DOS shell would start it, so that what it leaves behind can be seen once its process has
// ended: after a fatal error with its timer handlers installed, and after a run interrupted while
// a part hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "fault_test_support.h"
#include "machine/child_process.h"
#include "machine/cpu.h"
#include "machine/dos_memory.h"

namespace {

namespace fs = faults::fs;
using faults::FaultTest;
using faults::MachineAsFound;
using test_support::ScreenRow;
using Clock = std::chrono::steady_clock;

// The host process of the program that `parent` (an index of the process table) started, 0 while
// there is none.
pid_t ChildOf(int32_t parent) {
  for (const machine::ProcessEntry& p : machine::State().processes)
    if (p.host_pid != 0 && p.parent == parent) return p.host_pid;
  return 0;
}

int32_t IndexOf(pid_t pid) {
  for (int32_t i = 0; i < machine::kMaxProcesses; ++i)
    if (machine::State().processes[i].host_pid == pid) return i;
  return -1;
}

// Whether `pid` is still a running part of this test's run (its environment names the test's
// log), so that a number the host has given to another process since is never taken for it.
bool PartRunning(pid_t pid, const fs::path& log) {
  std::string environment = spine_test::ReadFile("/proc/" + std::to_string(pid) + "/environ");
  return environment.find("STANDIN_LOG=" + log.string() + '\0') != std::string::npos;
}

class LauncherProgramTest : public FaultTest {
 protected:
  // Runs the launcher with `keys` waiting in the BIOS buffer. While it runs, `watch` is called on
  // a second thread every few milliseconds with the launcher's host process id until it returns
  // true. Gives the host's view of the launcher's end.
  machine::ChildResult RunLauncher(std::initializer_list<uint16_t> keys,
                                   const std::function<bool(pid_t)>& watch) {
    spine_test::CopyProgram(fs::path(BIN_DIR) / "launch", C() / "launch.exe");
    for (uint16_t key : keys) machine::PushKey(key);
    uint16_t psp = 0;
    EXPECT_EQ(machine::AllocateBlock(machine::kChildProgramParagraphs, machine::CurrentPsp(), psp),
              0);
    machine::SetMemWord((uint32_t(psp - 1) << 4) + 1, psp);  // a program owns the block it runs in
    setenv("VPC_PROGRAM_PATH", "C:\\LAUNCH.EXE", 1);
    std::atomic<bool> done = false;
    std::thread watcher([&] {
      int32_t self = machine::SelfIndex();
      auto deadline = Clock::now() + std::chrono::seconds(90);
      while (!done) {
        pid_t launcher = ChildOf(self);
        if (launcher && watch(launcher)) break;
        if (Clock::now() > deadline) {
          ADD_FAILURE() << "the launcher did not end";
          if (launcher) kill(launcher, SIGKILL);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    machine::ChildResult result = machine::SpawnAndWait((C() / "launch.exe").string(), {}, psp);
    done = true;
    watcher.join();
    unsetenv("VPC_PROGRAM_PATH");
    machine::ReleaseBlocksOf(psp);  // what DOS does when a program ends
    return result;
  }
};

// A part missing after three have run: the error screen comes while the relay and the player's
// handler are on interrupt 8; once the launcher's process is gone, neither is left there.
TEST_F(LauncherProgramTest, AFatalErrorWithTheTimerHandlersInstalledLeavesNothingInstalled) {
  PutModule(faults::SmallModule());
  PutStandIns({1, 2, 3});
  MachineAsFound before = MachineAsFound::Take();
  bool saw_the_relay = false;
  machine::ChildResult end = RunLauncher({'2'}, [&](pid_t) {
    saw_the_relay = saw_the_relay || machine::TimerDivisor() == 1193;
    return false;
  });
  EXPECT_TRUE(end.exited_normally);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(PartReports().size(), 3u);
  EXPECT_NE(ScreenRow(0).find(" : Cannot find file(4.exe)."), std::string::npos) << ScreenRow(0);
  before.Expect();
}

struct HangCase {
  const char* part;
  int signal;
  int times;  // sent within a second: `timeout` signals the program and then its process group
};

// A part that hangs keeps the launcher waiting for ever; that is the part's business. When the
// run is then interrupted, the hanging part is ended and the launcher ends through its exit
// procedures, taking its handlers off interrupt 8 and the timer back to its rate.
TEST_F(LauncherProgramTest, ARunInterruptedWhileAPartHangsTakesTheTimerHandlersOff) {
  const HangCase cases[] = {
      // A host program that never joins the machine: no interrupt comes while it runs.
      {"sleeps", SIGTERM, 1},
      // A part on the machine that never ends: interrupts keep running the launcher's relay.
      {"spins", SIGINT, 1},
      {"spins", SIGINT, 2},
  };
  for (const HangCase& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " x" + std::to_string(c.times));
    machine::Boot();
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    fs::remove(log_);
    PutModule(faults::SmallModule());
    fs::path pid_file = C() / "part.pid";
    if (std::string(c.part) == "sleeps") {
      spine_test::WriteFile(C() / "1.exe",
                            "#!/bin/sh\necho $$ > " + pid_file.string() + "\nexec sleep 600\n",
                            fs::perms(0755));
    } else {
      PutStandIns({1});
      setenv("STANDIN_SPEND_READS", "1000000000000000", 1);
    }
    MachineAsFound before = MachineAsFound::Take();
    pid_t part = 0;
    Clock::time_point hanging_since{};
    machine::ChildResult end = RunLauncher({'2'}, [&](pid_t launcher) {
      if (!part) {
        if (fs::exists(pid_file) && fs::file_size(pid_file) > 0)
          part = std::stoi(spine_test::ReadFile(pid_file));
        if (!part) part = ChildOf(IndexOf(launcher));
        if (part) hanging_since = Clock::now();
        return false;
      }
      if (Clock::now() - hanging_since < std::chrono::milliseconds(300)) return false;
      for (int i = 0; i < c.times; ++i) {
        // Apart enough to arrive as two signals, not merged into one pending signal.
        if (i) std::this_thread::sleep_for(std::chrono::microseconds(500));
        kill(launcher, c.signal);
      }
      return true;
    });
    setenv("STANDIN_SPEND_READS", "140000", 1);
    ASSERT_NE(part, 0);
    EXPECT_TRUE(end.exited_normally) << "ended by signal " << end.signal;
    EXPECT_EQ(end.exit_code, 128 + c.signal);
    EXPECT_FALSE(PartRunning(part, log_)) << "the hanging part is still there";
    if (PartRunning(part, log_)) kill(part, SIGKILL);  // not left running after a failure
    EXPECT_TRUE(PartReports().empty());
    for (const machine::ProcessEntry& p : machine::State().processes)
      if (p.host_pid && p.host_pid != getpid())
        ADD_FAILURE() << "process " << p.host_pid << " is left";
    before.Expect();
  }
}

}  // namespace
