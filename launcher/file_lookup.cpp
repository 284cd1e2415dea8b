#include "launcher/file_lookup.h"

#include "platform/runtime.h"
#include "screen/fatal_error.h"
#include "util/conversions.h"

namespace launcher {

using platform::Str;

Str DataDir = "d:\\code\\data\\";

namespace {

constexpr int kMaxDir = 67;
constexpr int kMaxName = 8;
constexpr int kMaxExt = 4;

struct PathParts {
  Str dir, name, ext;
};

PathParts Split(const Str& path) {
  int name_start = 0;
  for (int i = 0; i < path.Length(); ++i)
    if (path[i] == '\\' || path[i] == ':') name_start = i + 1;
  int dot = path.Length();
  for (int i = name_start; i < path.Length(); ++i) {
    if (path[i] == '.') {
      dot = i;
      break;
    }
  }
  PathParts parts;
  parts.dir = path.Sub(0, name_start < kMaxDir ? name_start : kMaxDir);
  int name_length = dot - name_start;
  parts.name = path.Sub(name_start, name_length < kMaxName ? name_length : kMaxName);
  parts.ext = path.Sub(dot, kMaxExt);
  return parts;
}

}  // namespace

bool FileExists(const Str& name) {
  uint16_t handle = 0;
  platform::FileOpen(name, platform::kFileModeReadWrite, handle);
  platform::FileClose(handle);
  return platform::TakeIoResult() == 0 && !name.Empty();
}

Str FindFile(const Str& name) {
  if (FileExists(name)) return name;
  Str in_data_dir = DataDir + name;
  if (FileExists(in_data_dir)) return in_data_dir;
  Str beside_launcher = ExtractDir(platform::ParamStr(0)) + name;
  if (FileExists(beside_launcher)) return beside_launcher;
  screen::FatalError(Str("Cannot find file(") + name + ").");
}

Str ExtractDir(const Str& path) { return util::UpperCase(Split(path).dir); }
Str ExtractName(const Str& path) { return util::UpperCase(Split(path).name); }
Str ExtractExt(const Str& path) { return util::UpperCase(Split(path).ext); }

}  // namespace launcher
