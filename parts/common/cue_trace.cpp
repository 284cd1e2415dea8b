#include "parts/common/cue_trace.h"

#include "platform/dos.h"
#include "platform/runtime.h"

namespace parts {
namespace {

bool tracing = false;
uint16_t handle = 0;
int16_t last_order = -1, last_row = -1, last_cue = -1;

// Small on purpose: a part of the real-mode build has one 64 KiB segment for everything.
char* PutNumber(char* out, int16_t value) {
  if (value < 0) {
    *out++ = '-';
    value = int16_t(-value);
  }
  char digits[6];
  int count = 0;
  do {
    digits[count++] = char('0' + value % 10);
    value = int16_t(value / 10);
  } while (value);
  while (count) *out++ = digits[--count];
  return out;
}

}  // namespace

void StartCueTrace(int number) {
  platform::Str path = platform::GetEnv("PARTCUES");
  tracing = false;
  if (path.Empty()) return;
  path.Append(char('0' + number)).Append(".TXT");
  tracing = platform::DosCreate(path.CStr(), handle) == 0;
  last_order = last_row = last_cue = -1;
}

void TraceRecord(int16_t order, int16_t row, int16_t cue) {
  if (!tracing || (order == last_order && row == last_row && cue == last_cue)) return;
  last_order = order;
  last_row = row;
  last_cue = cue;
  char line[24];
  char* end = PutNumber(line, order);
  *end++ = ' ';
  end = PutNumber(end, row);
  *end++ = ' ';
  end = PutNumber(end, cue);
  *end++ = '\r';
  *end++ = '\n';
  uint16_t done = 0;
  platform::DosWriteNear(handle, line, uint16_t(end - line), done);
}

void EndCueTrace() {
  if (tracing) platform::DosClose(handle);
  tracing = false;
}

}  // namespace parts
