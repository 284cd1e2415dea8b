// The fourth part of the demonstration: the fire.
#include "parts/common/part_runner.h"
#include "parts/effects/effects.h"

void ProgramMain() {
  parts::RunPart(4, parts::kFire);
}
