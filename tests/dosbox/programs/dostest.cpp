// DOSTEST: checks of the dos build that run inside DOS (DOSBox in the tests), linked with the same
// system code as the launcher. Writes DOSTEST.TXT in the current directory: a line per failed
// check ("FAIL ..."), measurements ("INFO ..."), and "N passed, N failed" last.
//
// It also runs copies of itself as child programs, with a first argument that names the role:
//   CCWBTFMJJPI <ptr>  the part side of the handshake: reports what it received into the record;
//   EXIT <ptr>         ends with exit procedures and a timer handler still installed;
//   BREAK <ptr>        ends through a Ctrl-C while a timer handler is installed;
//   SPIN <ptr>         waits for BIOS clock ticks, so that the parent's timer handler runs in it;
//   FATAL <ptr>        ends through a refused AllocMem and the fatal error screen, reporting the
//                      stack that path used.
#include "tests/dosbox/programs/dostest_support.h"
// The check groups, in the order they run.
// clang-format off
#include "tests/dosbox/programs/check_conversions.h"
#include "tests/dosbox/programs/check_path_splitting.h"
#include "tests/dosbox/programs/check_memory.h"
#include "tests/dosbox/programs/check_files.h"
#include "tests/dosbox/programs/check_runtime.h"
#include "tests/dosbox/programs/check_console.h"
#include "tests/dosbox/programs/check_keyboard.h"
#include "tests/dosbox/programs/check_interrupts.h"
#include "tests/dosbox/programs/check_critical_errors.h"
#include "tests/dosbox/programs/check_children.h"
#include "tests/dosbox/programs/check_card.h"
// clang-format on

[[gnu::noinline]] void RunAllChecks() {
  log_file = dos_tools::CreateFile("DOSTEST.TXT");
  CheckConversions();
  CheckPathSplitting();
  CheckMemory();
  CheckFiles();
  CheckRuntime();
  CheckConsole();
  CheckKeyboard();
  CheckInterrupts();
  CheckCriticalErrors();
  CheckChildren();
#ifdef HAVE_CARD_LAYER
  CheckCard();
#endif
  Info(Str("main stack used: ") + util::IntToStr(platform::dos::MainStackUsed()) + " of " +
       util::IntToStr(platform::dos::MainStackSize()) + " bytes");
  dos_tools::WriteLine(
      log_file, util::IntToStr(passed) + " passed, " + util::IntToStr(failed) + " failed");
  dos_tools::CloseFile(log_file);
}

void ProgramMain() {
  static Str role;
  role = platform::ParamStr(1);
  if (!(role == Str("ALL"))) ChildMain(role);
  RunAllChecks();
}
