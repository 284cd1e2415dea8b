#include "machine/dos_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "machine/machine.h"
#include "machine/run_settings.h"

namespace machine {
namespace {

constexpr int kDrives = 26;
constexpr size_t kRootBytes = 1024;
constexpr char kFirstOwnDrive = 'E';

// Shared by every process of the run, so a part sees the drives the launcher saw.
struct DriveTable {
  uint8_t ready;
  char roots[kDrives][kRootBytes];
};

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return "";
  return buffer;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SetRoot(DriveTable& table, char letter, const std::string& root) {
  snprintf(table.roots[letter - 'A'], kRootBytes, "%s", root.c_str());
}

DriveTable& Drives() {
  DriveTable& table = Named<DriveTable>("dos drives");
  if (table.ready) return table;
  table.ready = 1;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) SetRoot(table, 'C', RealPath(cwd));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == 'C') continue;
    const std::string value = DriveSetting("VPC_MOUNT_<drive>", letter);
    if (value.empty()) continue;
    std::string root = RealPath(value);
    if (root.empty() || !IsDirectory(root)) {
      Report(DriveSettingName("VPC_MOUNT_<drive>", letter) + ": no such directory: " + value);
      continue;
    }
    SetRoot(table, letter, root);
  }
  return table;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// The path below `root`, with a leading '/', or false when `path` is not inside it.
bool Below(const std::string& root, const std::string& path, std::string& rest) {
  if (root == "/") {
    rest = path;
    return true;
  }
  if (path == root) {
    rest = "";
    return true;
  }
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == '/') {
    rest = path.substr(root.size());
    return true;
  }
  return false;
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

struct FolderEntry {
  std::string host;  // the host name
  std::string dos;   // the name DOS shows for it
};

// The visible entries of a host folder with their DOS names, in host sort order.
std::vector<FolderEntry> ListFolder(const std::string& directory) {
  std::vector<std::string> entries;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') entries.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(entries.begin(), entries.end());
  const std::vector<std::string> names = DosNamesOfFolder(entries);
  std::vector<FolderEntry> folder;
  for (size_t i = 0; i < entries.size(); ++i) folder.push_back({entries[i], names[i]});
  return folder;
}

// The entry of `directory` that the name `name` from a DOS program stands for: the one whose
// DOS name it is (as DOS reads it, cut to 8.3), or failing that, one whose host name it is up to
// case. Nothing when there is none.
const FolderEntry* FindEntry(const std::vector<FolderEntry>& folder, const std::string& name) {
  const std::string wanted = DosName(name), upper = Upper(name);
  for (const auto& entry : folder)
    if (entry.dos == wanted) return &entry;
  for (const auto& entry : folder)
    if (Upper(entry.host) == upper) return &entry;
  return nullptr;
}

// The DOS path of `rest` (a host path below the drive's root `root`, with a leading '/'), each
// part by its DOS name in its folder; "" when a part is hidden from DOS.
std::string DosPathBelow(char letter, const std::string& root, const std::string& rest) {
  std::string dos = std::string(1, letter) + ":";
  std::string folder = root;
  size_t start = 1;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string name = rest.substr(start, end - start);
    std::string shown;
    for (const FolderEntry& entry : ListFolder(folder))
      if (entry.host == name) shown = entry.dos;
    if (shown.empty()) return "";
    dos += "\\" + shown;
    folder = Join(folder, name);
    start = end + 1;
  }
  if (rest.empty()) dos += "\\";
  return dos;
}

}  // namespace

bool MountDrive(char letter, const std::string& host_directory) {
  letter = char(toupper(letter));
  if (letter < 'A' || letter > 'Z') return false;
  std::string root = RealPath(host_directory);
  if (root.empty() || !IsDirectory(root)) return false;
  SetRoot(Drives(), letter, root);
  return true;
}

std::string DriveRoot(char letter) {
  letter = char(toupper(letter));
  if (letter < 'A' || letter > 'Z') return "";
  return Drives().roots[letter - 'A'];
}

ResolvedPath ResolveDosPath(const std::string& dos_path) {
  ResolvedPath result;
  char drive = 'C';
  std::string rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = char(toupper(rest[0]));
    rest = rest.substr(2);
  }
  std::string root = DriveRoot(drive);
  if (root.empty()) {
    result.error = platform::kDosPathNotFound;
    return result;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("\\/", start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string host = root;
  std::string dos = std::string(1, drive) + ":";
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    const bool folder = IsDirectory(host);
    const std::vector<FolderEntry> entries = folder ? ListFolder(host) : std::vector<FolderEntry>{};
    const FolderEntry* entry = FindEntry(entries, parts[i]);
    if (!entry) {
      result.error = last && folder ? platform::kDosFileNotFound : platform::kDosPathNotFound;
      return result;
    }
    host = Join(host, entry->host);
    dos += "\\" + entry->dos;
  }
  if (parts.empty()) dos += "\\";
  result.host = host;
  result.dos = dos;
  result.directory = IsDirectory(host);
  return result;
}

std::string DosPathOfHostFile(const std::string& host_path) {
  const std::string path = RealPath(host_path);
  if (path.empty()) return "";
  DriveTable& table = Drives();
  // The drive that reaches the file deepest, as long as DOS sees every folder on the way.
  std::string best;
  size_t best_length = 0;
  for (int d = 0; d < kDrives; ++d) {
    const std::string root = table.roots[d];
    std::string below;
    if (root.empty() || !Below(root, path, below) || (!best.empty() && root.size() <= best_length))
      continue;
    const std::string dos = DosPathBelow(char('A' + d), root, below);
    if (dos.empty()) continue;
    best = dos;
    best_length = root.size();
  }
  if (!best.empty()) return best;
  // Otherwise the file's folder gets a drive of its own.
  std::string folder = path.substr(0, path.rfind('/'));
  if (folder.empty()) folder = "/";
  for (int d = kFirstOwnDrive - 'A'; d < kDrives; ++d) {
    if (table.roots[d][0]) continue;
    const std::string dos = DosPathBelow(char('A' + d), folder, path.substr(path.rfind('/')));
    if (!dos.empty()) SetRoot(table, char('A' + d), folder);
    return dos;
  }
  return "";
}

std::string OwnDosPath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return DosPathOfHostFile(std::string(buffer, size_t(n)));
}

std::vector<std::string> CommandTailWords(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (uint8_t(c) <= 32) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace machine
