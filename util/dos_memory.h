#pragma once
// Blocks of conventional memory straight from DOS, outside the program's own image.
#include <cstdint>

#include "platform/far_ptr.h"

namespace util {

// A block of at least `size` bytes (1 .. 1,048,560) at offset 0 of a segment of its own. A refused
// request ends the run through CheckDosError: this never returns an empty pointer.
platform::FarPtr AllocMem(int32_t size);

}  // namespace util
