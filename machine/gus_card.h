#pragma once
// The sound card on the port bus: the GF1 synthesizer at the base port that the run's ULTRASND
// setting names (as the card's jumpers would), 220h when there is none.
#include <cstdint>
#include <functional>

#include "machine/gf1/gf1.h"

namespace machine {

uint16_t GusBasePort();
Gf1& GusChip();
void AttachGus(bool booting);
// Renders the card's output up to the machine's present time.
void CatchUpGus();
// For a consumer of the card's output without a thread of its own (a renderer that runs the
// machine itself): called whenever the frames due would not fit the output ring, it takes frames
// out of the ring, so that none is ever lost however long the machine runs between its own
// looks at the ring. An empty function ends this.
void SetGusConsumer(std::function<void()> take_frames);
// The number of frames the card had rendered when a program first reached it (the frames before
// are the silence of a card nobody has used yet); kGusNeverUsed while nobody has. A recording
// starts there, so a run that never uses the card records nothing.
constexpr uint64_t kGusNeverUsed = ~uint64_t(0);
uint64_t GusFirstUseFrame();
// The first frame of a run shown from a later moment (ShowFrom, clock.h): 0 for a run shown from
// the start, kGusNeverUsed while machine time has not reached it.
uint64_t GusShownFrame();

}  // namespace machine
