// What the host launcher answers to --help when started by hand.
#include "platform/host/host.h"

platform::host::ProgramHelp platform::host::HostProgramHelp(const std::string&) {
  return {"launch",
          "Runs the demonstration on the virtual PC: asks for the card's port (press 2 for\n"
          "220h), plays the soundtrack and runs the parts 1.exe to 6.exe one after another.",
          "printf 2 | VPC_SOUND=wav:demo.wav build/bin/launch"};
}
