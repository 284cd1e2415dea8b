// The fifth part of the demonstration: the rotozoomer.
#include "parts/common/part_runner.h"
#include "parts/effects/effects.h"

void ProgramMain() {
  parts::RunPart(5, parts::kRotozoomer);
}
