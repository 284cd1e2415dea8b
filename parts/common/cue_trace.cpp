#include "parts/common/cue_trace.h"

#include "platform/dos.h"
#include "platform/runtime.h"
#include "util/conversions.h"

namespace parts {
namespace {

bool tracing = false;
uint16_t handle = 0;
int16_t last_order = -1, last_row = -1, last_cue = -1;

}  // namespace

void StartCueTrace(int number) {
  platform::Str prefix = platform::GetEnv("PARTCUES");
  tracing = false;
  if (prefix.Empty()) return;
  platform::Str path = prefix + util::IntToStr(number) + ".TXT";
  tracing = platform::DosCreate(path.CStr(), handle) == 0;
  last_order = last_row = last_cue = -1;
}

void TraceRecord(int16_t order, int16_t row, int16_t cue) {
  if (!tracing || (order == last_order && row == last_row && cue == last_cue)) return;
  last_order = order;
  last_row = row;
  last_cue = cue;
  platform::Str line = util::IntToStr(order) + " " + util::IntToStr(row) + " " +
                       util::IntToStr(cue) + "\r\n";
  uint16_t done = 0;
  platform::DosWriteNear(handle, line.CStr(), uint16_t(line.Length()), done);
}

void EndCueTrace() {
  if (tracing) platform::DosClose(handle);
  tracing = false;
}

}  // namespace parts
