#pragma once
// Keeps the sound queued for an audio device at a steady level although the device's clock is not
// the host's: machine time (and so the card's sound) follows the host's monotonic clock, the device
// plays at its own crystal's pace, which may differ by a fraction of a percent. From the queue's
// level at each device request, a smoothed proportional-integral control gives the factor by which
// the resampler speeds up (above 1) or slows down (below 1) its use of the card's sound. The factor
// stays within 1 +- kMaxRateAdjust, so the pitch never moves by more than about a sixth of a
// semitone, and settles where the device's deviation is made good.
#include <cstdint>

namespace machine {

class RateControl {
 public:
  static constexpr double kMaxRateAdjust = 0.01;

  explicit RateControl(double target_seconds) : target_(target_seconds) {}

  // The queue holds `queued_seconds` of sound (at the device's nominal rate) when the device asks
  // again, `elapsed_seconds` after its previous request. Gives the rate factor for what follows.
  double Update(double queued_seconds, double elapsed_seconds);

  double factor() const { return factor_; }
  double target() const { return target_; }

 private:
  double target_;
  double level_ = -1;  // the smoothed queue level; below 0 before the first update
  double integral_ = 0;
  double factor_ = 1;
};

}  // namespace machine
