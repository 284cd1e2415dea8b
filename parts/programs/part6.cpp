// The sixth part of the demonstration: the scroller.
#include "parts/common/part_runner.h"
#include "parts/effects/effects.h"

void ProgramMain() {
  parts::RunPart(6, parts::kScroller);
}
