// The soundtrack rua-tem.mod as a module description.
#pragma once

#include "tools/modfile/mod_writer.h"

namespace modgen {

modfile::Module Compose();

}  // namespace modgen
