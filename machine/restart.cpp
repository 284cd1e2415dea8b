#include "machine/restart.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "machine/front/window_place.h"
#include "machine/key_log.h"
#include "machine/machine.h"

namespace machine {
namespace {

bool asked = false;
std::string restart_when, restart_key;

}  // namespace

void RestartAt(const std::string& when, const std::string& key) {
  asked = true;
  restart_when = when;
  restart_key = key;
}

bool RestartAsked() {
  return asked;
}

void ExecRestartIfAsked(char** argv) {
  if (!asked) return;
  setenv("VPC_AT", restart_when.c_str(), 1);
  if (!restart_key.empty()) setenv("VPC_KEY", restart_key.c_str(), 1);
  if (WindowFullScreen()) {
    setenv("VPC_FULLSCREEN", "1", 1);
  } else {
    unsetenv("VPC_FULLSCREEN");
  }
  // The machine's memory goes with this process: the run anew boots its own.
  fcntl(SharedMemoryFd(), F_SETFD, FD_CLOEXEC);
  ForgetKeysOfThisRun();
  fflush(nullptr);
  execv("/proc/self/exe", argv);
  Report(std::string("cannot start the run again: ") + strerror(errno));
}

}  // namespace machine
