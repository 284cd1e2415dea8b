// The soundtrack rua-tem.mod as a module description.
#pragma once

#include "tools/modwriter/mod_writer.h"

namespace modgen {

modwriter::Module Compose();

}  // namespace modgen
