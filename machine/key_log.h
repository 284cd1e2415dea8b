#pragma once
// Keys are the only input of a live run. Each is taken into the BIOS buffer at the machine time of
// the program's keyboard call that found it, and a live run writes them down with that time: one
// line each, "TICKS KEY" (machine time in PIT ticks, the BIOS key as four hex digits: scan code
// and character), and "TICKS closed" where the input ended. A replay gives the same keys at the
// same machine times: the program's keyboard calls come at the same machine times in every run,
// so it sees them at the very same call, and the run is the same.
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

struct LoggedKey {
  uint64_t when;
  bool closed;  // the input ended here (no key)
  uint16_t key;
};

// The log a live run writes (every program of the run appends to it), "" for none; the first
// program of the run starts it with a line saying what the lines are.
void KeepKeyLog(const std::string& path, bool first);
void NoteKeyTaken(uint64_t when, uint16_t key);
void NoteInputClosed(uint64_t when);
// The run's time of day at machine time 0 (the programs' time of day runs on from it): a line
// "0 time-of-day SECONDS.MICROSECONDS" (since 1970), which a replay sets again.
void NoteTimeOfDayAtBoot(int64_t us);

// Reads a key log; false (with the reason) when it cannot be read or a line is not a key. The
// time of day at boot, when the log has it, goes to `time_of_day_us` (else it is left alone).
bool ReadKeyLog(const std::string& path, std::vector<LoggedKey>& keys, std::string& error,
                int64_t* time_of_day_us = nullptr);
std::string KeyLogLine(const LoggedKey& key);

}  // namespace machine
