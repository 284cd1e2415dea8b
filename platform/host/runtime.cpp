// The run-time services of the virtual PC: the host program's arguments and environment, the time
// of day and the process's end (the rest is in platform/common/).
#include "platform/runtime.h"


#include <cstdlib>
#include <vector>

#include "machine/clock.h"
#include "machine/machine.h"
#include "platform/common/runtime_base.h"
#include "platform/host/host.h"

namespace platform {
namespace {

std::vector<Str> arguments{Str("")};
host::ExitHandler exit_handler = nullptr;

}  // namespace

namespace host {
void SetExitHandler(ExitHandler handler) { exit_handler = handler; }
void ClearExitProcs() {
  common::ClearExitProcs();
}
void SetArguments(int argc, const char* const* argv) {
  arguments.clear();
  for (int i = 0; i < argc; ++i) arguments.push_back(Str(argv[i]));
  if (arguments.empty()) arguments.push_back(Str(""));
}
void SetRandomSeed(uint32_t seed) {
  common::SetRandomSeed(seed);
}
}  // namespace host

uint16_t ParamCount() { return uint16_t(arguments.size() - 1); }

Str ParamStr(uint16_t index) { return index < arguments.size() ? arguments[index] : Str(""); }

Str GetEnv(const char* name) {
  const char* value = getenv(name);
  return Str(value ? value : "");
}

// The machine's time of day, which a replay repeats (the host's when no machine runs).
uint32_t common::TimeOfDaySeed() {
  const int64_t us = machine::Booted() ? machine::TimeOfDayUs() : machine::HostTimeOfDayUs();
  return uint32_t(uint64_t(us / 1000000) * 1000003u + uint64_t(us % 1000000));
}

void common::EndProgram(uint8_t code) {
  if (exit_handler) exit_handler(code);
  std::exit(code);
}

}  // namespace platform
