#pragma once
// The effect commands: what each effect number, and each sub-command of effect E, does at the row
// tick (tick 0) and at the other ticks of the row.
#include <cstdint>

#include "player/song.h"

namespace player {

constexpr uint8_t kArpeggio = 0x0;
constexpr uint8_t kTonePortamento = 0x3;
constexpr uint8_t kTonePortaVolumeSlide = 0x5;
constexpr uint8_t kFirstFrequencyResettingEffect = 0x7;
constexpr uint8_t kExtended = 0xE;
constexpr uint8_t kNoteCut = 0xC;  // E sub-commands
constexpr uint8_t kNoteDelay = 0xD;

// The effect's tick-0 action and its per-tick action, chosen by the channel's effect number (and
// for effect E by the sub-command in the parameter's high nibble).
void RunTickZeroAction(ChannelState& channel);
void RunPerTickAction(ChannelState& channel);

}  // namespace player
