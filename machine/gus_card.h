#pragma once
// The sound card on the port bus: the GF1 synthesizer at the base port that the run's ULTRASND
// setting names (as the card's jumpers would), 220h when there is none.
#include <cstdint>

#include "machine/gf1/gf1.h"

namespace machine {

uint16_t GusBasePort();
Gf1& GusChip();
void AttachGus(bool booting);
// Renders the card's output up to the machine's present time.
void CatchUpGus();

}  // namespace machine
