#pragma once
// Parts of a DOS path, upper-cased: the directory up to its last '\' or ':' (at most 67
// characters), the name up to the first dot after it (at most 8), the extension from that dot on
// (at most 4, the dot included).
#include "platform/str.h"

namespace util {

platform::Str ExtractDir(const platform::Str& path);
platform::Str ExtractName(const platform::Str& path);
platform::Str ExtractExt(const platform::Str& path);

}  // namespace util
