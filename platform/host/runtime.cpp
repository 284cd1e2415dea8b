#include "platform/runtime.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "platform/host/host.h"

namespace platform {
namespace {

std::vector<Str> arguments{Str("")};
std::vector<void (*)()> exit_procs;
host::ExitHandler exit_handler = nullptr;
uint32_t random_seed = 0;
uint16_t pending_dos_error = 0;

}  // namespace

namespace host {
void SetExitHandler(ExitHandler handler) { exit_handler = handler; }
void ClearExitProcs() { exit_procs.clear(); }
void SetArguments(int argc, const char* const* argv) {
  arguments.clear();
  for (int i = 0; i < argc; ++i) arguments.push_back(Str(argv[i]));
  if (arguments.empty()) arguments.push_back(Str(""));
}
void SetRandomSeed(uint32_t seed) { random_seed = seed; }
}  // namespace host

uint16_t ParamCount() { return uint16_t(arguments.size() - 1); }

Str ParamStr(uint16_t index) { return index < arguments.size() ? arguments[index] : Str(""); }

Str GetEnv(const char* name) {
  const char* value = getenv(name);
  return Str(value ? value : "");
}

void Randomize() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  random_seed = uint32_t(tv.tv_sec * 1000003u + tv.tv_usec);
}

uint16_t Random(uint16_t range) {
  random_seed = random_seed * 134775813u + 1;
  return uint16_t((uint64_t(random_seed) * range) >> 32);
}

uint16_t& PendingDosError() { return pending_dos_error; }

void AddExitProc(void (*procedure)()) { exit_procs.push_back(procedure); }

void Exit(uint8_t code) {
  // Each procedure is taken off before it runs, so one that ends the program again cannot loop.
  while (!exit_procs.empty()) {
    auto procedure = exit_procs.back();
    exit_procs.pop_back();
    procedure();
  }
  if (exit_handler) exit_handler(code);
  std::exit(code);
}

}  // namespace platform
