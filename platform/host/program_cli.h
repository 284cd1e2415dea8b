// What every program in build/bin answers alike: --help (usage, options, one example) and
// --version on standard output with exit status 0; a usage error as two lines on standard error
// with exit status 2. A refused or failed input is exit status 1, success 0.
#pragma once

#include <string>

namespace program_cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // a refused or failed input or output
constexpr int kExitUsage = 2;

struct Help {
  const char* program;  // "modtrace"
  const char* usage;    // "modtrace FILE.mod [-n N] [--summary]"
  const char* about;    // what it does, a line or two
  const char* options;  // one line an option, indented, or nullptr
  const char* example;  // one command line
};

const char* Version();

// Answers --help and --version (and -h) and exits; returns for anything else.
void AnswerStandardOption(const Help& help, const std::string& arg);

// "PROGRAM: problem" and the usage line on standard error, then exit status 2.
[[noreturn]] void UsageError(const Help& help, const std::string& problem);

// An argument that starts with '-' and is more than "-" itself: never taken for a file name.
bool LooksLikeOption(const std::string& arg);

}  // namespace program_cli
