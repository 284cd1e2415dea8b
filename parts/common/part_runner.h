#pragma once
// The frame loop every part program runs.
#include <cstdint>

#include "parts/common/effect.h"

namespace parts {

// Runs the demonstration's part `number` (1..6) with its effect in mode 13h until the part's
// stretch of the song is over, or its own clock says so when the song does not move or the part
// was started on its own; then leaves the screen in text mode 3.
void RunPart(int number, const Effect& effect);

}  // namespace parts
