#pragma once
// DOSTEST's shared part, for the check groups (check_*.h, one a group): the system headers, the
// assembly stubs, and the helpers every group uses (the result file and the checks, the BIOS clock,
// child programs). The program is one translation unit (dostest.cpp includes every group), so that
// the groups inline into the one function that runs them, as small as the real-mode build needs.
#include "launcher/file_lookup.h"
#include "launcher/handshake.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/far_memory.h"
#include "platform/interrupts.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "tests/dosbox/tools/dos_write.h"
#include "util/conversions.h"
#include "util/dos_path.h"
#include "util/dos_memory.h"
#if __has_include("player/gf1/card.h")
#include "player/gf1/card.h"
#define HAVE_CARD_LAYER 1
#endif

using platform::FarPtr;
using platform::MakeFar;
using platform::Str;

// The assembly stubs (test_stubs.asm).
extern "C" {
void test_abort_handler();
uint8_t TestInvokeInt24(uint8_t ah);
void TestInvokeInt23();
void test_resident_handler();
extern platform::FarPtr test_resident_next;
extern uint16_t test_resident_segment;
extern volatile uint16_t test_resident_counter, test_resident_switches, test_resident_damaged;
}

namespace {

uint16_t log_file = 0;
int passed = 0, failed = 0;

void Check(bool ok, const Str& what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    dos_tools::WriteLine(log_file, Str("FAIL ") + what);
  }
}

void CheckEqual(int32_t actual, int32_t expected, const Str& what) {
  Check(actual == expected,
        what + " = " + util::IntToStr(actual) + ", expected " + util::IntToStr(expected));
}

void CheckText(const Str& actual, const Str& expected, const Str& what) {
  Check(actual == expected, what + " = \"" + actual + "\", expected \"" + expected + "\"");
}

void Info(const Str& text) {
  dos_tools::WriteLine(log_file, Str("INFO ") + text);
}

constexpr FarPtr kBiosTicks = MakeFar(0x40, 0x6C);

uint16_t BiosTicks() {
  return platform::PeekWord(kBiosTicks);
}

void WaitTicks(uint16_t ticks) {
  uint16_t start = BiosTicks();
  while (uint16_t(BiosTicks() - start) < ticks) {
  }
}

// The exit code of the last child (DOS 4Dh).
uint8_t ChildExitCode() {
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x4D00;
  platform::dos::Call(0x21, r);
  return uint8_t(r.eax);
}

// Runs this program again with a command tail; the child reports through the far block `record`.
void RunChild(const Str& tail) {
  platform::Exec(platform::ParamStr(0), tail);
}

Str PointerText(FarPtr p) {
  return util::IntToStr(int32_t(p));
}

}  // namespace
