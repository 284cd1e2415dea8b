#include "screen/fatal_error.h"

#include "platform/console.h"
#include "platform/runtime.h"

namespace screen {

// Interim form until the faded error screen lands: the message on a line of its own, then the end.
void FatalError(const platform::Str& message) {
  platform::ConsoleWriteLine();
  platform::ConsoleWrite(message);
  platform::ConsoleWriteLine();
  platform::Exit(0);
}

}  // namespace screen
