#pragma once
// DOS error numbers become text here, and only here.
#include "platform/str.h"

namespace screen {

// If a DOS error (or else a file I/O error) is pending, shows "<head><NAME.EXT>,<code>h)." through
// FatalError and does not return; otherwise returns at once.
void CheckDosError(const platform::Str& name);

}  // namespace screen
