// modgen OUT.mod: writes the demonstration's soundtrack.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/host/program_cli.h"
#include "tools/modgen/composition.h"

namespace {

constexpr program_cli::Help kHelp = {
    "modgen", "modgen OUT.mod",
    "Writes the demonstration's soundtrack, composed from its score in tools/modgen/, as a MOD\n"
    "file ('-': standard output). A regular file is replaced only when complete.",
    nullptr, "modgen data/rua-tem.mod"};

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    program_cli::AnswerStandardOption(kHelp, arg);
    if (program_cli::LooksLikeOption(arg)) program_cli::UsageError(kHelp, "unknown option " + arg);
    if (!output.empty()) program_cli::UsageError(kHelp, "more than one output file");
    output = arg;
  }
  if (output.empty()) program_cli::UsageError(kHelp, "no output file");
  try {
    modfile::SaveMod(modgen::Compose(), output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modgen: %s\n", e.what());
    return program_cli::kExitFailed;
  }
  return program_cli::kExitOk;
}
