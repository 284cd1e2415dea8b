// The host launcher: the launcher's main line (as in launcher/main.cpp, which the dos build runs),
// with the observers of the demonstration started first.
#include "host_launch/observers.h"
#include "launcher/launcher.h"
#include "machine/machine.h"
#include "platform/runtime.h"

void ProgramMain() {
  if (!host_launch::StartAtPoint()) {
    machine::Report("VPC_AT and VPC_UNTIL take SECONDS, part:N (1 to 6) or order:N");
    platform::Exit(2);
  }
  host_launch::StartCuePictures();
  host_launch::StartCueLog();
  host_launch::StartTimelineLog();
  host_launch::StartVideoChapters();
  host_launch::StartWindowPlace();
  launcher::StartLauncher();
  launcher::RunLauncher();
}
