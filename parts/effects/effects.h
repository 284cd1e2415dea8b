#pragma once
// The six effects of the demonstration, one for each part program.
#include "parts/common/effect.h"

namespace parts {

extern const Effect kPlasma;      // part 1
extern const Effect kStarfield;   // part 2
extern const Effect kTunnel;      // part 3
extern const Effect kFire;        // part 4
extern const Effect kRotozoomer;  // part 5
extern const Effect kScroller;    // part 6

}  // namespace parts
