#pragma once
// Finding the launcher's files (the current directory, then DataDir, then beside the launcher)
// and splitting DOS paths into directory, name and extension.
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

// Parts of a DOS path, upper-cased: the directory up to its last '\' or ':' (at most 67
// characters), the name up to the first dot after it (at most 8), the extension from that dot on
// (at most 4, the dot included).
platform::Str ExtractDir(const platform::Str& path);
platform::Str ExtractName(const platform::Str& path);
platform::Str ExtractExt(const platform::Str& path);

}  // namespace launcher
