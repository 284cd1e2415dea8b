#include "platform/host/program_cli.h"

#include <cstdio>
#include <cstdlib>

namespace program_cli {

const char* Version() {
  return VERSION_TEXT;
}

void AnswerStandardOption(const Help& help, const std::string& arg) {
  if (arg == "--help" || arg == "-h") {
    std::printf("usage: %s\n\n%s\n", help.usage, help.about);
    std::printf("\noptions:\n");
    if (help.options) std::printf("%s", help.options);
    std::printf("  -h, --help           this text\n      --version        the version\n");
    std::printf("\nexample:\n  %s\n", help.example);
    std::exit(kExitOk);
  }
  if (arg == "--version") {
    std::printf("%s %s\n", help.program, Version());
    std::exit(kExitOk);
  }
}

void UsageError(const Help& help, const std::string& problem) {
  std::fprintf(stderr, "%s: %s (usage: %s; more with --help)\n", help.program, problem.c_str(),
               help.usage);
  std::exit(kExitUsage);
}

bool LooksLikeOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-';
}

}  // namespace program_cli
