#include "machine/front/rate_control.h"

#include <algorithm>
#include <cmath>

namespace machine {
namespace {

// The level moves in steps of the device's and the machine's blocks (tens of milliseconds, more
// when the host is busy); half a second of smoothing keeps that jitter out of the pitch.
constexpr double kSmoothingSeconds = 0.5;
// Per second of level error: a factor of 1 + 0.2 * error, and the integral catches up with the
// device's deviation in about ten seconds without overshooting (critically damped: ki = kp^2 / 4).
constexpr double kProportional = 0.2;
constexpr double kIntegral = kProportional * kProportional / 4;

}  // namespace

double RateControl::Update(double queued_seconds, double elapsed_seconds) {
  if (level_ < 0) {
    level_ = queued_seconds;
  } else {
    level_ += (queued_seconds - level_) * (1 - std::exp(-elapsed_seconds / kSmoothingSeconds));
  }
  const double error = level_ - target_;
  // While the factor is at a bound the integral does not grow further that way: far from the
  // target (a start with a full queue, a long shortage) it would otherwise wind up and overshoot.
  const double wanted = kProportional * error + integral_;
  const bool saturated = std::abs(wanted) >= kMaxRateAdjust && (wanted > 0) == (error > 0);
  if (!saturated) {
    integral_ = std::clamp(integral_ + kIntegral * error * elapsed_seconds, -kMaxRateAdjust,
                           kMaxRateAdjust);
  }
  factor_ = 1 + std::clamp(wanted, -kMaxRateAdjust, kMaxRateAdjust);
  return factor_;
}

}  // namespace machine
