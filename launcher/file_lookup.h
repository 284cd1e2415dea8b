#pragma once
// Finding the launcher's files: the current directory, then DataDir, then beside the launcher.
#include "platform/str.h"

namespace launcher {

// The second place FindFile looks; always ends with a backslash.
extern platform::Str DataDir;

// The path under which the file exists; ends the run with "Cannot find file(<name>)." when it is
// in none of the three places.
platform::Str FindFile(const platform::Str& name);
// The file opens for reading and writing (so a read-only file counts as missing); never leaves an
// I/O result pending.
bool FileExists(const platform::Str& name);

}  // namespace launcher
