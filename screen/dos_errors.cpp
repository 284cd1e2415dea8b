#include "screen/dos_errors.h"

#include "platform/runtime.h"
#include "screen/fatal_error.h"
#include "util/conversions.h"

namespace screen {

// Interim form: the head for the one error the launcher meets, until the full table lands.
void CheckDosError(const platform::Str& name) {
  uint16_t code = platform::PendingDosError();
  if (code == 0) code = platform::TakeIoResult();
  if (code == 0) return;
  platform::Str head = code == 8 ? "Dos : Insufficient memory(" : "Dos : Unknown(";
  platform::Str hex = util::Int2Hex(code);
  if (hex.Length() < 2) hex = platform::Str("0") + hex;
  FatalError(head + util::UpperCase(name) + "," + hex + "h).");
}

}  // namespace screen
