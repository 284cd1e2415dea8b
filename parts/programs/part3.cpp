// The third part of the demonstration: the tunnel.
#include "parts/common/part_runner.h"
#include "parts/effects/effects.h"

void ProgramMain() {
  parts::RunPart(3, parts::kTunnel);
}
