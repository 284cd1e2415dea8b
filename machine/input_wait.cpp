#include "machine/input_wait.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "machine/machine.h"

namespace machine {
namespace {

int epoll_fd = -1;
int watched_fd = -1;

bool Watch(int fd) {
  if (watched_fd == fd) return epoll_fd >= 0;
  ForgetInputWait();
  watched_fd = fd;
  epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (epoll_fd >= 0 && epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event) == 0) return true;
  if (epoll_fd >= 0) close(epoll_fd);
  epoll_fd = -1;  // an input epoll cannot watch (a regular file, /dev/null): ppoll it is
  return false;
}

}  // namespace

bool WaitReadable(int fd, int64_t timeout_ns) {
  const timespec timeout = TimespecOf(timeout_ns);
  if (Watch(fd)) {
    epoll_event event;
    const int r = epoll_pwait2(epoll_fd, &event, 1, &timeout, nullptr);
    if (r >= 0 || errno != ENOSYS) return r > 0;
    ForgetInputWait();  // a kernel without epoll_pwait2: ppoll it is, for good
    watched_fd = fd;
  }
  pollfd p{fd, POLLIN, 0};
  return ppoll(&p, 1, &timeout, nullptr) > 0;
}

void ForgetInputWait() {
  if (epoll_fd >= 0) close(epoll_fd);
  epoll_fd = -1;
  watched_fd = -1;
}

}  // namespace machine
