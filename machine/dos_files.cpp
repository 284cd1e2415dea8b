#include "machine/dos_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "machine/machine.h"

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
    std::string variable = std::string("VPC_MOUNT_") + letter;
    const char* value = getenv(variable.c_str());
    if (!value || !*value) continue;
    std::string root = RealPath(value);
    if (root.empty() || !IsDirectory(root)) {
      Report(variable + ": no such directory: " + value);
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
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
    rest = path.substr(root.size());
    return true;
  }
  return false;
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The host entry of `directory` that the DOS name `name` stands for, "" when there is none.
std::string FindEntry(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return "";
  std::vector<std::string> entries;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') entries.push_back(entry->d_name);
  closedir(dir);
  std::sort(entries.begin(), entries.end());
  std::string upper = Upper(name), wanted = DosName(name);
  for (const auto& entry : entries)
    if (Upper(entry) == upper) return entry;
  for (const auto& entry : entries)
    if (DosName(entry) == wanted) return entry;
  return "";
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

std::string DosName(const std::string& name) {
  std::string upper = Upper(name);
  size_t dot = upper.find('.');
  std::string base = upper.substr(0, std::min(dot, size_t(8)));
  if (dot == std::string::npos) return base;
  std::string extension = upper.substr(dot + 1, 3);
  return extension.empty() ? base : base + "." + extension;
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
    result.error = kDosErrorPathNotFound;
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
    std::string entry = IsDirectory(host) ? FindEntry(host, parts[i]) : "";
    if (entry.empty()) {
      result.error = last && IsDirectory(host) ? kDosErrorFileNotFound : kDosErrorPathNotFound;
      return result;
    }
    host = Join(host, entry);
    dos += "\\" + DosName(parts[i]);
  }
  if (parts.empty()) dos += "\\";
  result.host = host;
  result.dos = dos;
  result.directory = IsDirectory(host);
  return result;
}

std::string DosPathOfHostFile(const std::string& host_path) {
  std::string path = RealPath(host_path);
  if (path.empty()) return "";
  DriveTable& table = Drives();
  int best = -1;
  size_t best_length = 0;
  std::string rest;
  for (int d = 0; d < kDrives; ++d) {
    std::string root = table.roots[d];
    std::string below;
    if (root.empty() || !Below(root, path, below)) continue;
    if (best < 0 || root.size() > best_length) {
      best = d;
      best_length = root.size();
      rest = below;
    }
  }
  if (best < 0) {
    std::string folder = path.substr(0, path.rfind('/'));
    if (folder.empty()) folder = "/";
    for (int d = kFirstOwnDrive - 'A'; d < kDrives && best < 0; ++d) {
      if (table.roots[d][0]) continue;
      SetRoot(table, char('A' + d), folder);
      best = d;
      rest = path.substr(path.rfind('/'));
    }
    if (best < 0) return "";
  }
  std::string dos = std::string(1, char('A' + best)) + ":";
  size_t start = 1;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    dos += "\\" + DosName(rest.substr(start, end - start));
    start = end + 1;
  }
  if (rest.empty()) dos += "\\";
  return dos;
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
