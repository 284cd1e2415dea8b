// DOSTEST checks: the critical-error handler (interrupt 24h).
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

void CheckCriticalErrors() {
  FarPtr saved = dos_old_int24;
  Check(platform::FarSegment(platform::GetVector(0x24)) == platform::dos::OwnSegment(),
        "our critical-error handler is on interrupt 24h");
  dos_old_int24 =
      MakeFar(platform::dos::OwnSegment(),
              uint16_t(platform::dos::Near(reinterpret_cast<void*>(test_abort_handler))));
  CheckEqual(TestInvokeInt24(0x08), 3, "Abort becomes Fail when Fail is allowed");
  CheckEqual(TestInvokeInt24(0x00), 2, "Abort stays where Fail is not allowed");
  dos_exec_depth = 1;
  CheckEqual(TestInvokeInt24(0x08), 2, "a child's Abort stays");
  dos_exec_depth = 0;
  dos_old_int24 = saved;
}

}  // namespace
