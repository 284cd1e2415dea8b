// The run-time library's pseudo-random generator: a 32-bit linear congruential sequence, the
// range scaled from its high bits.
#include "platform/common/runtime_base.h"
#include "platform/runtime.h"

namespace platform {
namespace {

uint32_t random_seed = 0;

}  // namespace

void common::SetRandomSeed(uint32_t seed) {
  random_seed = seed;
}

void Randomize() {
  random_seed = common::TimeOfDaySeed();
}

uint16_t Random(uint16_t range) {
  random_seed = random_seed * 134775813u + 1;
  return uint16_t((uint64_t(random_seed) * range) >> 32);
}

}  // namespace platform
