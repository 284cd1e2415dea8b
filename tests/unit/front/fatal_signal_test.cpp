// A run in a terminal that a fatal signal ends gives the terminal back: its own screen (the
// leave-screen sequence is written after the enter-screen one) and its modes (line editing and
// echo), then the process dies of the signal. The launcher runs in a real pseudo-terminal, at its
// prompt, and is sent the signal from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../temp_folder_test.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kEnterScreen = "\x1b[?1049h";  // the terminal's alternate screen
constexpr const char* kLeaveScreen = "\x1b[?1049l";
constexpr const char* kPrompt = "sound(2x0)?";  // drawn without a cursor move inside
constexpr auto kDeadline = std::chrono::seconds(30);

class FatalSignalTest : public test_support::TempFolderTest,
                        public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    TempFolderTest::TearDown();
  }

  // The launcher in the pseudo-terminal, its screen in the terminal and the clock live.
  void StartLauncherInTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const std::string slave_path = ptsname(master_);
    slave_ = open(slave_path.c_str(), O_RDWR | O_NOCTTY);  // the test's view of the tty's modes
    ASSERT_GE(slave_, 0);
    winsize size{25, 80, 0, 0};
    ioctl(slave_, TIOCSWINSZ, &size);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e, name = entry.substr(0, entry.find('='));
      if (name.rfind("VPC_", 0) != 0 && name != "DISPLAY" && name != "WAYLAND_DISPLAY" &&
          name != "ULTRASND")
        env.push_back(entry);
    }
    for (const char* setting : {"VPC_SCREEN=terminal", "VPC_SOUND=none", "VPC_CLOCK=live"})
      env.push_back(setting);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = std::string(BIN_DIR) + "/launch";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setsid();
      const int tty = open(slave_path.c_str(), O_RDWR);
      ioctl(tty, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
      for (int fd : {tty, master_, slave_}) close(fd);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
  }

  // Reads what the program wrote until `done` holds or the deadline passes.
  template <typename Condition>
  bool ReadUntil(Condition done) {
    const auto deadline = Clock::now() + kDeadline;
    char buffer[4096];
    while (!done()) {
      if (Clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, size_t(n));
      }
    }
    return true;
  }

  bool InRawMode() {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO);
  }

  // Waits for the program's end, reading what it writes meanwhile and what it left.
  bool WaitForEnd(int& status) {
    const bool ended = ReadUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (ended) pid_ = -1;
    ReadUntil([&] {
      pollfd p{master_, POLLIN, 0};
      return poll(&p, 1, 0) <= 0;
    });
    return ended;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
};

TEST_P(FatalSignalTest, GivesTheTerminalBackThenDiesOfTheSignal) {
  const int signal_number = GetParam();
  StartLauncherInTerminal();
  ASSERT_TRUE(before_.c_lflag & ICANON) << "a fresh terminal edits lines";
  ASSERT_TRUE(before_.c_lflag & ECHO) << "a fresh terminal echoes";
  ASSERT_TRUE(ReadUntil([&] { return output_.find(kPrompt) != std::string::npos; }))
      << "the launcher's prompt never showed: " << output_;
  ASSERT_NE(output_.find(kEnterScreen), std::string::npos) << "the run took the screen";
  ASSERT_TRUE(InRawMode()) << "the run reads keys one by one";

  ASSERT_EQ(kill(pid_, signal_number), 0);
  int status = 0;
  ASSERT_TRUE(WaitForEnd(status)) << "the launcher did not end on " << strsignal(signal_number);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
      << "the process dies the default way of " << strsignal(signal_number) << " (status " << status
      << ")";
  const size_t enter = output_.rfind(kEnterScreen), leave = output_.rfind(kLeaveScreen);
  EXPECT_NE(leave, std::string::npos) << "the terminal was left on the program's screen";
  if (leave != std::string::npos) {
    EXPECT_GT(leave, enter);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON) << "line editing is back";
  EXPECT_TRUE(after.c_lflag & ECHO) << "echo is back";
}

INSTANTIATE_TEST_SUITE_P(Faults, FatalSignalTest,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
