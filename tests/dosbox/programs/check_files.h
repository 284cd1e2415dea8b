// DOSTEST checks: files and the file layer.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

void CheckFiles() {
  uint16_t handle = 0;
  platform::FileOpen("NOSUCH.FIL", platform::kFileModeReadWrite, handle);
  CheckEqual(platform::TakeIoResult(), platform::kDosFileNotFound, "FileOpen of a missing file");
  CheckEqual(platform::TakeIoResult(), 0, "reading the I/O result clears it");
  handle = 77;
  platform::FileOpen("NOSUCH.FIL", platform::kFileModeReadWrite, handle);
  platform::FileOpen("DOSTEST.EXE", platform::kFileModeReadWrite, handle);
  CheckEqual(handle, 77, "a pending I/O result holds off the next open");
  CheckEqual(platform::TakeIoResult(), platform::kDosFileNotFound, "the first error is kept");
  platform::FileOpen("", platform::kFileModeReadWrite, handle);
  CheckEqual(platform::TakeIoResult(), 0, "FileOpen of the empty name");
  CheckEqual(handle, 0, "the empty name is standard input");
  platform::FileClose(handle);

  Check(launcher::FileExists("DOSTEST.EXE"), "FileExists DOSTEST.EXE");
  Check(!launcher::FileExists("NOSUCH.FIL"), "FileExists of a missing file");
  Check(!launcher::FileExists(""), "FileExists of the empty name");
  CheckEqual(platform::TakeIoResult(), 0, "FileExists leaves no I/O result");

  CheckEqual(platform::DosOpen("DOSTEST.EXE", 0, handle), 0, "DosOpen");
  uint8_t head[2] = {};
  uint16_t done = 0;
  CheckEqual(platform::DosReadNear(handle, head, 2, done), 0, "DosReadNear");
  CheckEqual(done, 2, "DosReadNear count");
  Check(head[0] == 'M' && head[1] == 'Z', "the executable starts with MZ");
  uint32_t size = 0, position = 0;
  CheckEqual(platform::DosSeek(handle, 0, 2, size), 0, "DosSeek to the end");
  // The header's page count and last-page bytes give the file size.
  uint8_t header[6] = {};
  platform::DosSeek(handle, 0, 0, position);
  platform::DosReadNear(handle, header, 6, done);
  uint32_t pages = header[4] | header[5] << 8, last = header[2] | header[3] << 8;
  CheckEqual(int32_t(size), int32_t((pages - 1) * 512 + (last ? last : 512)),
             "file size from the header");
  CheckEqual(platform::DosSeek(handle, -4, 2, position), 0, "DosSeek back from the end");
  CheckEqual(int32_t(position), int32_t(size - 4), "DosSeek position");
  FarPtr block = util::AllocMem(16);
  CheckEqual(platform::DosRead(handle, block, 16, done), 0, "DosRead into a far block");
  CheckEqual(done, 4, "DosRead stops at the end of the file");
  CheckEqual(platform::DosClose(handle), 0, "DosClose");
  CheckEqual(platform::DosClose(handle), 6, "DosClose twice: invalid handle");
  platform::DosRelease(platform::FarSegment(block));
}

}  // namespace
