// The launcher: asks for the card's port, starts the soundtrack and runs the six part programs.
#include "launcher/launcher.h"
#include "platform/runtime.h"

void ProgramMain() {
  launcher::StartLauncher();
  launcher::RunLauncher();
}
