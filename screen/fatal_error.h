#pragma once
// The system's one way of reporting an error: shows the message and ends the run with exit code 0.
#include "platform/str.h"

namespace screen {

[[noreturn]] void FatalError(const platform::Str& message);

}  // namespace screen
