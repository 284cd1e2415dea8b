#include "machine/front/device_clock.h"

namespace machine {

int64_t DeviceClock::Asked(uint64_t frames, int64_t now_ns) {
  if (first_ns_ < 0) first_ns_ = now_ns;
  if (settled_ns_ < 0 && now_ns - first_ns_ >= 1000000000) settled_ns_ = now_ns;
  if (settled_ns_ >= 0) {
    // What it asked for before this request, it has played by now (less a constant buffer).
    const double t = double(now_ns - settled_ns_) / 1e9;
    const double played = double(frames_) / device_rate_;
    n_ += 1;
    sum_t_ += t;
    sum_s_ += played;
    sum_tt_ += t * t;
    sum_ts_ += t * played;
  }
  frames_ += frames;
  const int64_t elapsed_ns = now_ns - first_ns_;
  const int64_t asked_ns = int64_t(__int128(frames_) * 1000000000 / device_rate_);
  const int64_t allowed_lead_ns = int64_t(kFreeRunningLeadSeconds * 1e9) + elapsed_ns / 20;
  if (!free_running_ && asked_ns - elapsed_ns > allowed_lead_ns) free_running_ = true;
  if (!free_running_) return 0;
  const int64_t hold_ns = asked_ns - elapsed_ns - kHeldLeadNs;
  return hold_ns > 0 ? hold_ns : 0;
}

double DeviceClock::DeviationPpm() const {
  const double spread = n_ * sum_tt_ - sum_t_ * sum_t_;
  if (n_ < 2 || spread <= 0) return 0;
  const double slope = (n_ * sum_ts_ - sum_t_ * sum_s_) / spread;
  return (slope - 1) * 1e6;
}

}  // namespace machine
