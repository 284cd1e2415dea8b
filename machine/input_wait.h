#pragma once
// Waiting until the keyboard's host input has bytes to read or some time has passed. A live run
// waits so at every timer interrupt while a program idles: ppoll registers with the terminal at
// each call, which cost more than the rest of the interrupt's work; an epoll set made once for the
// input waits without that.
#include <cstdint>

namespace machine {

// Whether `fd` became readable within `timeout_ns` (a signal ends the wait early, unreadable).
bool WaitReadable(int fd, int64_t timeout_ns);
// Forgets the epoll set (the input changed; the set would still watch the one it was made for).
void ForgetInputWait();

}  // namespace machine
