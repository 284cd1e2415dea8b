// The first part of the demonstration: the plasma.
#include "parts/common/part_runner.h"
#include "parts/effects/effects.h"

void ProgramMain() {
  parts::RunPart(1, parts::kPlasma);
}
