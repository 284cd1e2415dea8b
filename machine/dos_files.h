#pragma once
// The DOS side of the file system: DOS paths onto host directories through drive mounts.
//
// Drives. C: is the current drive; its root is the host's current directory when the run's
// drive table was made (at the first file operation or program start of the run). More drives
// come from the environment of the run: VPC_MOUNT_<letter>=<host directory>, for example
// VPC_MOUNT_D=/srv/demo makes d:\code\exe\1.exe the host file /srv/demo/code/exe/1.exe (C: itself
// cannot be moved). The folder of the first program, when no drive reaches it, gets a drive of its
// own: the first free letter from E: on. Every process of a run sees the same table.
//
// Names. '\' (and '/') separate the parts of a path; a path without a drive is on C:, and a
// relative one starts at C:'s root (no program changes directory). Every host entry has one DOS
// name in its folder, its own 8.3 name or an alias (see dos_names.h), so no two host files ever
// answer to one DOS name. A name from a program is cut to 8.3 and matched against those; failing
// that, an entry whose host name it is, up to case, is taken. Host entries starting with '.' are
// invisible.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/dos_names.h"
#include "platform/dos_error_codes.h"  // what the services return

namespace machine {

// Puts a drive on a host directory (tests, and the settings above). Returns false when the
// directory does not exist.
bool MountDrive(char letter, const std::string& host_directory);
// The host directory of a drive's root, "" when the drive is not mounted.
std::string DriveRoot(char letter);

struct ResolvedPath {
  uint16_t error = 0;  // 0, or 2 (no such file), 3 (no such directory or drive)
  std::string host;    // the host path of an existing entry
  std::string dos;     // the full DOS path, as DOS would qualify it: "C:\DEMO\1.EXE"
  bool directory = false;
};
// Finds the existing file or directory a DOS path names.
ResolvedPath ResolveDosPath(const std::string& dos_path);

// The DOS path of a host file, mounting its folder on a drive of its own when no drive reaches
// it: the path that ResolveDosPath takes back to exactly this file. "" when the file does not
// exist or DOS cannot see it.
std::string DosPathOfHostFile(const std::string& host_path);
// The DOS path of this process's own executable (argument 0 of the first program of a run).
std::string OwnDosPath();

// The words of a DOS command tail: runs of characters with codes 0 to 32 separate them.
std::vector<std::string> CommandTailWords(const std::string& tail);

}  // namespace machine
