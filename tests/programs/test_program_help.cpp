// What the programs only tests run answer to --help when started by hand.
#include "platform/host/host.h"

platform::host::ProgramHelp platform::host::HostProgramHelp(const std::string& name) {
  return {name, "A program that only the tests run.", "build/test-bin/" + name};
}
