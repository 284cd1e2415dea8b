#include "machine/front/device_clock.h"

namespace machine {

int64_t DeviceClock::Asked(uint64_t frames, int64_t now_ns) {
  if (first_ns_ < 0) first_ns_ = now_ns;
  if (settled_ns_ < 0 && now_ns - first_ns_ >= 1000000000) {
    settled_ns_ = now_ns;
    settled_frames_ = frames_;
  }
  frames_ += frames;
  last_asked_ = frames;
  last_ns_ = now_ns;
  const int64_t elapsed_ns = now_ns - first_ns_;
  const int64_t asked_ns = int64_t(__int128(frames_) * 1000000000 / device_rate_);
  const int64_t allowed_lead_ns = int64_t(kFreeRunningLeadSeconds * 1e9) + elapsed_ns / 20;
  if (!free_running_ && asked_ns - elapsed_ns > allowed_lead_ns) free_running_ = true;
  if (!free_running_) return 0;
  const int64_t hold_ns = asked_ns - elapsed_ns - kHeldLeadNs;
  return hold_ns > 0 ? hold_ns : 0;
}

double DeviceClock::DeviationPpm() const {
  if (settled_ns_ < 0 || last_ns_ <= settled_ns_) return 0;
  // What a device asks for from one request to the next is what it played in between.
  const double played = double(frames_ - last_asked_ - settled_frames_) / device_rate_;
  const double elapsed = double(last_ns_ - settled_ns_) / 1e9;
  return (played / elapsed - 1) * 1e6;
}

}  // namespace machine
