// What a part program of the host build answers to --help when started by hand.
#include "launcher/handshake.h"
#include "parts/part_names.h"
#include "platform/host/host.h"

namespace {

// "Part 1 of the demonstration, Plasma" for 1.exe.
std::string WhichPart(const std::string& name) {
  const int number = name.empty() ? 0 : name[0] - '0';
  if (number < 1 || number > parts::kParts) return "A part of the demonstration";
  return "Part " + std::to_string(number) + " of the demonstration, " +
         parts::kPartNames[number - 1];
}

}  // namespace

platform::host::ProgramHelp platform::host::HostProgramHelp(const std::string& name) {
  return {name + " " + launcher::kHandshakeToken + " POINTER",
          WhichPart(name) +
              ": launch starts it with the handshake token and the\n"
              "address of the shared sync record, from which it times its pictures to the music.",
          "build/bin/" + name};
}
