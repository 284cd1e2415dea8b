#pragma once
// The shared sync record as the host launcher's observers see it: read straight from the virtual
// PC's memory at the launcher's own platform calls (a platform access here would poll again).
#include <cstdint>

namespace host_launch {

// One word of the record (launcher::kSyncOrder, kSyncRow, kSyncCue), looked at again and again.
class RecordWatch {
 public:
  explicit RecordWatch(uint16_t field) : field_(field) {}

  // Reads the word; false while the launcher has no record yet. Changed() and WentBack() then
  // compare it with the read before.
  bool Read();
  int16_t value() const { return value_; }
  bool Changed() const { return seen_before_ && value_ != previous_; }
  bool WentBack() const { return seen_before_ && value_ < previous_; }

 private:
  uint16_t field_;
  bool seen_ = false;
  bool seen_before_ = false;
  int16_t value_ = 0;
  int16_t previous_ = 0;
};

// A word of the record now (the record must exist).
int16_t RecordWord(uint16_t field);

}  // namespace host_launch
