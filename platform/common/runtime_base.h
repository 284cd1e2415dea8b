#pragma once
// What the run-time services written once for both builds (platform/common/) need from each build,
// and what they offer the builds beyond the platform interfaces.
#include <cstdint>

namespace platform::common {

// Supplied by each build.
uint32_t TimeOfDaySeed();                    // a 32-bit reading of the time of day, to seed Random
[[noreturn]] void EndProgram(uint8_t code);  // after the exit procedures: the process ends

// For the builds and their tests.
void SetRandomSeed(uint32_t seed);
void ClearExitProcs();

}  // namespace platform::common
