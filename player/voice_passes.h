#pragma once
// The output stage: two passes over the channels that carry the records to the card's voices,
// at the 4th (FadePass) and 5th (VoicePass) interrupt after each tick.
#include <cstdint>

namespace player {

// The card volume word of a channel volume 0..63, scaled by VolumeScale.
uint16_t ChannelLevel(uint16_t volume);

// Fades every voice that is about to jump to a new position, so the jump is not heard as a click.
void FadePass();
// Sets positions and loop points, ramps volumes, writes frequencies, then starts restarted voices.
void VoicePass();

}  // namespace player
