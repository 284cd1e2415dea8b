// DOSTEST checks: splitting paths into folder, name and extension.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

void CheckPathSplitting() {
  struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  static const SplitCase kCases[] = {{"C:\\demo\\launch.exe", "C:\\DEMO\\", "LAUNCH", ".EXE"},
                                     {"AllocMem", "", "ALLOCMEM", ""},
                                     {"A:x", "A:", "X", ""},
                                     {"archive.tar.gz", "", "ARCHIVE", ".TAR"},
                                     {"longfilename.txt", "", "LONGFILE", ".TXT"}};
  for (const SplitCase& c : kCases) {
    CheckText(util::ExtractDir(c.path), c.dir, Str("ExtractDir ") + c.path);
    CheckText(util::ExtractName(c.path), c.name, Str("ExtractName ") + c.path);
    CheckText(util::ExtractExt(c.path), c.ext, Str("ExtractExt ") + c.path);
  }
}

}  // namespace
