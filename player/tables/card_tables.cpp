#include "player/tables/card_tables.h"

namespace player::tables {

uint16_t FrequencyTable[kLastFrequencyPeriod + 1];

// The playing rate of period p in Hz (the Amiga clock 3579364 / p) divided by 30.3, rounded half
// up, in the 16- and 32-bit steps the card driver has always used.
void BuildFrequencyTable() {
  for (uint16_t p = kFirstFrequencyPeriod; p <= kLastFrequencyPeriod; ++p) {
    uint16_t quotient = uint16_t(3579364u / p);
    uint32_t hundredfold = uint32_t(quotient) * 100;
    uint16_t value = uint16_t(hundredfold / 3030);
    if (hundredfold % 3030 >= 1515) ++value;
    FrequencyTable[p] = value;
  }
}

}  // namespace player::tables
