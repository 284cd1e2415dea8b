#include "machine/key_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>

namespace machine {
namespace {

std::string log_path;

// Each line goes out in one write to a file opened for appending: the programs of a run each
// append theirs, and a run that is killed leaves every line it took.
void Append(const std::string& line) {
  if (log_path.empty()) return;
  const int fd = open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

}  // namespace

void KeepKeyLog(const std::string& path, bool first) {
  log_path = path;
  if (first && !path.empty() && access(path.c_str(), F_OK) != 0)
    Append("# keys as the programs took them: machine time in PIT ticks (1193182 a second), "
           "then the BIOS key (scan code, character) or \"closed\" where the input ended\n");
}

std::string KeyLogLine(const LoggedKey& key) {
  char line[48];
  if (key.closed) {
    snprintf(line, sizeof line, "%" PRIu64 " closed\n", key.when);
  } else {
    snprintf(line, sizeof line, "%" PRIu64 " %04X\n", key.when, unsigned(key.key));
  }
  return line;
}

void NoteKeyTaken(uint64_t when, uint16_t key) {
  Append(KeyLogLine(LoggedKey{when, false, key}));
}

void NoteInputClosed(uint64_t when) {
  Append(KeyLogLine(LoggedKey{when, true, 0}));
}

void NoteTimeOfDayAtBoot(int64_t us) {
  char line[64];
  snprintf(line, sizeof line, "0 time-of-day %" PRId64 ".%06" PRId64 "\n", us / 1000000, us % 1000000);
  Append(line);
}

bool ReadKeyLog(const std::string& path, std::vector<LoggedKey>& keys, std::string& error,
                int64_t* time_of_day_us) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  keys.clear();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    long long seconds = 0;
    unsigned micros = 0;
    int end = 0;
    if (sscanf(line.c_str(), "0 time-of-day %lld.%6u%n", &seconds, &micros, &end) == 2 &&
        size_t(end) == line.size() && line.size() - line.find('.') == 7) {
      if (time_of_day_us) *time_of_day_us = int64_t(seconds) * 1000000 + micros;
      continue;
    }
    unsigned long long when = 0;
    char what[16] = {};
    int used = 0;
    LoggedKey key{};
    if (sscanf(line.c_str(), "%llu %15s%n", &when, what, &used) != 2 || line[used] != '\0') {
      error = path + ", line " + std::to_string(number) + ": not \"TICKS KEY\" or \"TICKS closed\"";
      return false;
    }
    key.when = when;
    if (std::string(what) == "closed") {
      key.closed = true;
    } else {
      char* end = nullptr;
      const unsigned long value = strtoul(what, &end, 16);
      if (*end || value > 0xFFFF || std::string(what).size() != 4) {
        error = path + ", line " + std::to_string(number) + ": \"" + what + "\" is not a key";
        return false;
      }
      key.key = uint16_t(value);
    }
    if (!keys.empty() && key.when < keys.back().when) {
      error = path + ", line " + std::to_string(number) + ": earlier than the line before";
      return false;
    }
    keys.push_back(key);
  }
  return true;
}

}  // namespace machine
