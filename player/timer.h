#pragma once
// The timing core: the player's handler on the timer interrupt, its tempo accumulator that turns
// interrupts into module ticks, and the chain to the handler that was there before.
#include <cstdint>

#include "platform/far_ptr.h"

namespace player {

extern platform::FarPtr OldTimerVector;  // interrupt 8 as found at installation
extern uint16_t ChainCountdown;          // interrupts until the next chain, 55 down to 1
extern uint32_t InterruptCount;          // timer interrupts since installation
extern uint32_t TempoIncrement;          // fraction of a tick per interrupt, T * 2^32 / 1000
extern uint32_t TempoAccumulator;        // a carry out of it is a tick
extern uint16_t SubTick;                 // interrupts since the last tick
extern uint32_t LateInterrupts;          // interrupts that came while the tick work still ran

constexpr uint16_t kChainInterval = 55;  // interrupts per call of the previous handler
constexpr uint16_t kStartTicksPerSecond = 50;
constexpr uint16_t kFadePassSubTick = 4;
constexpr uint16_t kVoicePassSubTick = 5;

// The tempo increment for `ticks_per_second` ticks at the handler's rate of 1000 interrupts a
// second, formed by two 16-bit long divisions as the real-mode code does.
constexpr uint32_t TempoIncrementFor(uint16_t ticks_per_second) {
  uint32_t scaled = uint32_t(ticks_per_second) << 16;
  uint16_t high = uint16_t(scaled / 1000);
  uint32_t remainder = scaled % 1000;
  uint16_t low = uint16_t((remainder << 16) / 1000);
  return uint32_t(high) << 16 | low;
}
static_assert(TempoIncrementFor(50) == (uint32_t(3276) << 16 | 52428));

void InstallPlayerTimer();
void RemovePlayerTimer();
// The handler's body: returns platform::kReturnFromInterrupt, or the previous handler to go on to.
// An interrupt that comes while an earlier one's tick work still runs (a machine too slow for the
// song) is late: it is acknowledged and counted towards the chain to the previous handler, so the
// time of day keeps running, but it leaves the song's clock (accumulator, SubTick) alone and
// returns with interrupts still off. The tick work is never entered twice, nesting goes no deeper
// than one late interrupt, and the music slows instead.
platform::FarPtr PlayerTimerHandler();

}  // namespace player
