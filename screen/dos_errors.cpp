#include "screen/dos_errors.h"

#include "platform/runtime.h"
#include "screen/fatal_error.h"
#include "util/conversions.h"
#include "util/dos_path.h"

namespace screen {
namespace {

struct DosErrorText {
  uint16_t code;
  const char* head;
};

constexpr DosErrorText kDosErrorTexts[] = {
    {1, "Dos : Invalid function number("},
    {2, "Dos : File not found("},
    {3, "Dos : Path not found("},
    {4, "Dos : Too many open files (no handles left)("},
    {5, "Dos : Access denied("},
    {6, "Dos : Invalid handle("},
    {7, "Dos : Memory control blocks destroyed("},
    {8, "Dos : Insufficient memory("},
    {9, "Dos : Invalid memory block address("},
    {10, "Dos : Invalid environment("},
    {11, "Dos : Invalid format("},
    {12, "Dos : Invalid access mode (open mode is invalid)("},
    {13, "Dos : Invalid data("},
    {14, "Dos : Reserved("},
    {15, "Dos : Invalid drive specified("},
    {16, "Dos : Attempt to remove current directory("},
    {17, "Dos : Not same device("},
    {18, "Dos : No more files("},
    {19, "Dos : Attempt to write on a write-protected diskette("},
    {20, "Dos : Unknown unit("},
    {21, "Dos : Drive not ready("},
    {22, "Dos : Unknown command("},
    {23, "Dos : CRC error("},
    {24, "Dos : Bad request structure length("},
    {25, "Dos : Seek error("},
    {26, "Dos : Unknown media type("},
    {27, "Dos : Sector not found("},
    {28, "Dos : Printer out of paper("},
    {29, "Dos : Write fault("},
    {30, "Dos : Read fault("},
    {31, "Dos : General failure("},
    {32, "Dos : Sharing violation("},
    {33, "Dos : Lock violation("},
    {34, "Dos : Invalid disk change("},
    {35, "Dos : FCB unavailable("},
    {36, "Dos : Sharing buffer overflow("},
    {37, "Dos : Reserved("},
    {38, "Dos : Unable to complete file operation (DOS 4.x)("},
    {50, "Dos : Network request not supported("},
    {51, "Dos : Remote computer not listening("},
    {52, "Dos : Duplicate name on network("},
    {53, "Dos : Network name not found("},
    {54, "Dos : Network busy("},
    {55, "Dos : Network device no longer exists("},
    {56, "Dos : NetBIOS command limit exceeded("},
    {57, "Dos : Network adapter error("},
    {58, "Dos : Incorrect network response("},
    {59, "Dos : Unexpected network error("},
    {60, "Dos : Incompatible remote adapter("},
    {61, "Dos : Print queue full("},
    {62, "Dos : No space for print file("},
    {63, "Dos : Print file deleted("},
    {64, "Dos : Network name deleted("},
    {65, "Dos : Access denied("},
    {66, "Dos : Network device type incorrect("},
    {67, "Dos : Network name not found("},
    {68, "Dos : Network name limit exceeded("},
    {69, "Dos : NetBIOS session limit exceeded("},
    {70, "Dos : Temporarily paused("},
    {71, "Dos : Network request not accepted("},
    {72, "Dos : Print or disk redirection is paused("},
    {80, "Dos : File already exists("},
    {81, "Dos : Reserved("},
    {82, "Dos : Cannot make directory entry("},
    {83, "Dos : Fail on INT 24("},
    {84, "Dos : Too many redirections("},
    {85, "Dos : Duplicate redirection("},
    {86, "Dos : Invalid password("},
    {87, "Dos : Invalid parameter("},
    {88, "Dos : Network device fault("},
    {89, "Dos : Function not supported by network (DOS 4.x)("},
    {90, "Dos : Required system component not installed (DOS 4.x)("},
};
static_assert(sizeof kDosErrorTexts / sizeof kDosErrorTexts[0] == 72);

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void CheckDosError(const platform::Str& name) {
  platform::Str file = util::ExtractName(name) + util::ExtractExt(name);
  uint16_t code = platform::PendingDosError();
  if (code == 0) code = platform::TakeIoResult();
  if (code == 0) return;
  for (const DosErrorText& row : kDosErrorTexts) {
    if (row.code == code) {
      platform::Str message = platform::Str(row.head) + file + ",";
      message.Append(kHexDigits[code >> 4 & 15]).Append(kHexDigits[code & 15]).Append("h).");
      FatalError(message);
    }
  }
  // Codes outside the table: the number as Int2Hex writes it, widened with its sign (so a code of
  // 8000h or more ends in Int2Hex's own fatal error).
  FatalError(platform::Str("Dos : Unknown(") + file + "," +
             util::Int2Hex(static_cast<int16_t>(code)) + "h).");
}

}  // namespace screen
