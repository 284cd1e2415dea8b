// A stand-in for a part program: takes the SyncRecord from its command line as a part does,
// reads it, lets some machine time pass (so the launcher's timer relay runs), reads it again and
// appends one line about what it saw to the file named by STANDIN_LOG:
//
//   arg0=<DOS path> args=<arg1>|<arg2>... launched=<0|1> sync=<SyncPtr as signed decimal>
//   order=<o> row=<r> cue=<c> later_order=<o> later_row=<r> marker=<m>
//
// `marker` is the word at offset 6 of the record's paragraph (unused by the launcher): each
// stand-in reads it and stores it plus one, so consecutive parts prove they share one record.
//
// With STANDIN_TAIL_LOG=FILE it also appends the command tail as it stands in its PSP, as a DOS
// program finds it: the length byte at 80h, the text from 81h and the byte that follows the text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/handshake.h"
#include "machine/dos_memory.h"
#include "platform/far_memory.h"
#include "platform/ports.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t kMarker = 6;
constexpr uint16_t kStatusPort = 0x3DA;  // a part waiting for retraces reads this
constexpr long kDefaultSpendReads = 30000;  // about 25 timer interrupts at 1 kHz

int16_t Field(uint16_t field) { return int16_t(platform::PeekWord(launcher::SyncField(field))); }

void AppendPspTail(const char* path) {
  uint16_t psp = machine::CurrentPsp();
  uint8_t length = platform::PeekByte(platform::MakeFar(psp, 0x80));
  std::string bytes;
  for (int i = 0; i <= length + 1; ++i)
    bytes += char(platform::PeekByte(platform::MakeFar(psp, uint16_t(0x80 + i))));
  if (FILE* f = fopen(path, "ab")) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

}  // namespace

void ProgramMain() {
  if (const char* tail_log = getenv("STANDIN_TAIL_LOG")) AppendPspTail(tail_log);
  launcher::StartHandshake();
  std::string line = "arg0=" + std::string(platform::ParamStr(0).CStr()) + " args=";
  for (uint16_t i = 1; i <= platform::ParamCount(); ++i) {
    if (i > 1) line += "|";
    line += platform::ParamStr(i).CStr();
  }
  line += " launched=" + std::to_string(launcher::Launched ? 1 : 0);
  line += " sync=" + std::to_string(int32_t(launcher::SyncPtr));
  if (launcher::SyncPtr != 0) {
    line += " order=" + std::to_string(Field(launcher::kSyncOrder));
    line += " row=" + std::to_string(Field(launcher::kSyncRow));
    line += " cue=" + std::to_string(Field(launcher::kSyncCue));
    const char* spend = getenv("STANDIN_SPEND_READS");
    long reads = spend ? atol(spend) : kDefaultSpendReads;
    for (long i = 0; i < reads; ++i) platform::In8(kStatusPort);
    line += " later_order=" + std::to_string(Field(launcher::kSyncOrder));
    line += " later_row=" + std::to_string(Field(launcher::kSyncRow));
    int16_t marker = Field(kMarker);
    line += " marker=" + std::to_string(marker);
    platform::PokeWord(launcher::SyncField(kMarker), uint16_t(marker + 1));
  }
  if (const char* log = getenv("STANDIN_LOG")) {
    if (FILE* f = fopen(log, "a")) {
      fprintf(f, "%s\n", line.c_str());
      fclose(f);
    }
  }
}
