#include "launcher/file_lookup.h"

#include "platform/runtime.h"
#include "screen/fatal_error.h"
#include "util/dos_path.h"

namespace launcher {

using platform::Str;

Str DataDir = "d:\\code\\data\\";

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
  Str beside_launcher = util::ExtractDir(platform::ParamStr(0)) + name;
  if (FileExists(beside_launcher)) return beside_launcher;
  screen::FatalError(Str("Cannot find file(") + name + ").");
}

}  // namespace launcher
