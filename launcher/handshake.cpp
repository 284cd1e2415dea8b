#include "launcher/handshake.h"

#include "platform/runtime.h"
#include "util/conversions.h"

namespace launcher {

platform::FarPtr SyncPtr = 0;
bool Launched = false;

void StartHandshake() {
  if (platform::ParamStr(1) == platform::Str(kHandshakeToken)) {
    Launched = true;
    SyncPtr = platform::FarPtr(uint32_t(util::StrToInt(platform::ParamStr(2))));
  } else {
    Launched = false;
  }
}

}  // namespace launcher
