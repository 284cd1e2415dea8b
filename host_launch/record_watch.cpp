#include "host_launch/record_watch.h"

#include "launcher/handshake.h"
#include "machine/bios_data.h"
#include "platform/far_ptr.h"

namespace host_launch {

int16_t RecordWord(uint16_t field) {
  return int16_t(machine::MemWord(platform::FarLinear(launcher::SyncField(field))));
}

bool RecordWatch::Read() {
  if (launcher::SyncPtr == 0) return false;  // no record yet
  seen_before_ = seen_;
  previous_ = value_;
  value_ = RecordWord(field_);
  seen_ = true;
  return true;
}

}  // namespace host_launch
