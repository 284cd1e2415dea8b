// The launcher's start-up and main sequence.
#include "platform/runtime.h"

void ProgramMain() {}
