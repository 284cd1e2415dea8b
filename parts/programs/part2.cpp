// The second part of the demonstration: the starfield.
#include "parts/common/part_runner.h"
#include "parts/effects/effects.h"

void ProgramMain() {
  parts::RunPart(2, parts::kStarfield);
}
