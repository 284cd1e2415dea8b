#pragma once
// Stepping of a Gf1Controller: the same rules move a voice through card memory and its volume
// along a ramp.
#include <cstdint>

#include "machine/gf1/gf1.h"

namespace machine {

inline bool Gf1Running(const Gf1Controller& c) {
  return (c.ctrl & (kGf1Stopped | kGf1Stop)) == 0;
}

// How far the controller is from its bound (0 when at or past it).
inline uint32_t Gf1Distance(const Gf1Controller& c) {
  const int32_t distance = (c.ctrl & kGf1Decreasing) ? c.pos - c.start : c.end - c.pos;
  return distance > 0 ? static_cast<uint32_t>(distance) : 0;
}

// Steps until the controller reaches its bound (the step that reaches it counts); at least 1.
inline uint32_t Gf1StepsToBound(const Gf1Controller& c) {
  if (c.inc == 0) return UINT32_MAX;
  const uint32_t distance = Gf1Distance(c);
  if (distance == 0) return 1;
  return (distance + c.inc - 1) / c.inc;
}

// What happens where the controller has reached or passed its bound by `over` (>= 0).
inline void Gf1ReachBound(Gf1Controller& c, int32_t over) {
  const bool down = (c.ctrl & kGf1Decreasing) != 0;
  if (c.ctrl & kGf1IrqEnable) c.ctrl |= kGf1IrqPending;
  if (!(c.ctrl & kGf1Loop)) {
    c.pos = down ? c.start : c.end;
    c.ctrl |= kGf1Stopped;
    return;
  }
  const int32_t length = c.end - c.start;
  if (length <= 0) {
    c.pos = down ? c.end : c.start;
    return;
  }
  if (c.ctrl & kGf1Bidirectional) {
    // Bounce: the path folds back and forth between the bounds.
    const int32_t t = over % (2 * length);
    const bool reversed = t < length;
    const int32_t d = reversed ? t : t - length;
    if (down) {
      c.pos = reversed ? c.start + d : c.end - d;
    } else {
      c.pos = reversed ? c.end - d : c.start + d;
    }
    if (reversed) c.ctrl ^= kGf1Decreasing;
    return;
  }
  const int32_t rest = over < length ? over : over % length;  // usually once round
  c.pos = down ? c.end - rest : c.start + rest;
}

// Moves `steps` steps on; `steps` must not exceed Gf1StepsToBound.
inline void Gf1Advance(Gf1Controller& c, uint32_t steps) {
  const int32_t delta = static_cast<int32_t>(c.inc * steps);
  if (c.ctrl & kGf1Decreasing) {
    c.pos -= delta;
    if (c.pos <= c.start) Gf1ReachBound(c, c.start - c.pos);
  } else {
    c.pos += delta;
    if (c.pos >= c.end) Gf1ReachBound(c, c.pos - c.end);
  }
}

}  // namespace machine
