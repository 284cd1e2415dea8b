// What a part program of the host build answers to --help when started by hand.
#include "launcher/handshake.h"
#include "platform/host/host.h"

platform::host::ProgramHelp platform::host::HostProgramHelp(const std::string& name) {
  return {name + " " + launcher::kHandshakeToken + " POINTER",
          "A part of the demonstration: launch starts it with the handshake token and the\n"
          "address of the shared sync record, from which it times its pictures to the music.",
          "build/bin/" + name};
}
