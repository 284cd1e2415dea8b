#pragma once
// A timer handler that notes when each interrupt began, in machine time and in host time.
#include <cstdint>
#include <vector>

#include "machine/machine.h"
#include "platform/interrupts.h"
#include "platform/ports.h"

namespace timer_recording {

inline std::vector<uint64_t> handler_ticks;  // machine time at which each timer handler began
inline std::vector<int64_t> handler_ns;      // host time of the same

inline platform::FarPtr RecordingHandler() {
  handler_ticks.push_back(machine::Now());
  handler_ns.push_back(machine::MonotonicNs());
  platform::Out8(0x20, 0x20);
  return platform::kReturnFromInterrupt;
}

inline void Clear() {
  handler_ticks.clear();
  handler_ns.clear();
}

}  // namespace timer_recording
