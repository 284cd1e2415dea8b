#pragma once
// An audio device's clock as the host sees it, from the sound it asks for against the host's
// monotonic clock. A real device asks at its own crystal's pace, at most its buffers ahead. A
// device that never waits (ALSA's null device) asks as fast as it is served: that one is held to
// the host's clock, so that it takes the sound at the pace of a device. It is recognised by asking
// for more than kFreeRunningLeadSeconds ahead of the host's clock, plus a twentieth of the time
// since the start, which no device with a crystal does.
#include <cstdint>

namespace machine {

class DeviceClock {
 public:
  static constexpr double kFreeRunningLeadSeconds = 0.5;
  // How far ahead of the host's clock a free-running device is let run: about two device buffers.
  static constexpr int64_t kHeldLeadNs = 40000000;

  explicit DeviceClock(uint32_t device_rate) : device_rate_(device_rate) {}

  // The device asks for `frames` at host time `now_ns`. Gives how long to hold it before serving
  // (0 for a device with a clock of its own).
  int64_t Asked(uint64_t frames, int64_t now_ns);

  bool free_running() const { return free_running_; }
  // The device's pace against the host's clock in parts per million (positive: it plays fast):
  // the slope of the sound asked for against the time of asking, fitted to its requests from a
  // second after the start on (when the buffers' first filling is over); 0 before there are two.
  double DeviationPpm() const;

 private:
  uint32_t device_rate_;
  int64_t first_ns_ = -1;
  uint64_t frames_ = 0;  // asked for since the start
  int64_t settled_ns_ = -1;
  // Least-squares sums over the requests since settled_ns_: time (s) against sound asked (s).
  double n_ = 0, sum_t_ = 0, sum_s_ = 0, sum_tt_ = 0, sum_ts_ = 0;
  bool free_running_ = false;
};

}  // namespace machine
