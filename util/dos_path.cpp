#include "util/dos_path.h"

#include "util/conversions.h"

namespace util {

namespace {

constexpr int kMaxDir = 67;
constexpr int kMaxName = 8;
constexpr int kMaxExt = 4;

// Where the name starts (after the last '\' or ':') and where its extension starts (the first
// dot after that, or the end).
struct Bounds {
  int name_start;
  int dot;
};

Bounds Find(const Str& path) {
  Bounds b{0, path.Length()};
  for (int i = 0; i < path.Length(); ++i)
    if (path[i] == '\\' || path[i] == ':') b.name_start = i + 1;
  for (int i = b.name_start; i < path.Length(); ++i) {
    if (path[i] == '.') {
      b.dot = i;
      break;
    }
  }
  return b;
}

int AtMost(int count, int limit) {
  return count < limit ? count : limit;
}

}  // namespace

Str ExtractDir(const Str& path) {
  const Bounds b = Find(path);
  return UpperCase(path.Sub(0, AtMost(b.name_start, kMaxDir)));
}
Str ExtractName(const Str& path) {
  const Bounds b = Find(path);
  return UpperCase(path.Sub(b.name_start, AtMost(b.dot - b.name_start, kMaxName)));
}
Str ExtractExt(const Str& path) {
  return UpperCase(path.Sub(Find(path).dot, kMaxExt));
}

}  // namespace util
