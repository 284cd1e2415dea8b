// Reads MOD bytes back into a Module, the way the player reads them: a tag it knows gives the
// 31-sample form, anything else the 15-sample form. Throws std::invalid_argument on a file
// shorter than its headers say.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/modfile/mod_writer.h"

namespace modfile {

Module ReadMod(const std::vector<uint8_t>& bytes);

}  // namespace modfile
