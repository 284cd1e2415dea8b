#pragma once
// A record of what a part saw in the shared record, for checking the timing from inside the parts:
// with PARTCUES set to a DOS path prefix, part n writes "order row cue" lines to PREFIXn.TXT, one
// for each change of the record it reads.
#include <cstdint>

namespace parts {

void StartCueTrace(int number);
void TraceRecord(int16_t order, int16_t row, int16_t cue);
void EndCueTrace();

}  // namespace parts
