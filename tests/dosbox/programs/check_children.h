// DOSTEST checks: handshake and program ends, through child programs.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

void CheckChildren() {
  FarPtr record = util::AllocMem(16);
  platform::FillFar(record, 0, 16);
  // Leading blank and a tab between the words: separators are any characters 0..32.
  RunChild(Str(" CCWBTFMJJPI\t") + PointerText(record));
  CheckEqual(platform::PendingDosError(), 0, "Exec of the handshake child");
  CheckEqual(ChildExitCode(), 0, "the handshake child's exit code");
  CheckEqual(platform::PeekWord(record), 0x4B4F, "the child wrote through SyncPtr");
  CheckEqual(platform::PeekWord(platform::FarAdvance(record, 2)), 1, "Launched in the child");
  CheckEqual(platform::PeekWord(platform::FarAdvance(record, 4)), 2, "ParamCount in the child");

  platform::FillFar(record, 0, 16);
  FarPtr timer_before = platform::GetVector(8);
  RunChild(Str("EXIT ") + PointerText(record));
  CheckEqual(ChildExitCode(), 3, "Exit(3) gives errorlevel 3");
  char order[3] = {char(platform::PeekByte(record)),
                   char(platform::PeekByte(platform::FarAdvance(record, 1))), 0};
  CheckText(order, "BA", "exit procedures run in reverse order");
  Check(platform::GetVector(8) == timer_before,
        "a timer handler left installed is taken off at the end");

  platform::FillFar(record, 0, 16);
  RunChild(Str("BREAK ") + PointerText(record));
  CheckEqual(platform::PeekByte(record), 'B', "Ctrl-C ends through the exit procedures");
  Check(platform::GetVector(8) == timer_before, "Ctrl-C leaves no timer handler behind");

  platform::FillFar(record, 0, 16);
  RunChild(Str("FATAL ") + PointerText(record));
  CheckEqual(platform::PeekWord(record), 0x4146,
             "a refused AllocMem ends through the exit procedures");
  CheckEqual(ChildExitCode(), 0, "the fatal error screen ends with exit code 0");
  Info(Str("main stack used by the fatal error path: ") +
       util::IntToStr(platform::PeekWord(platform::FarAdvance(record, 2))) + " bytes");
  platform::BiosSetVideoMode(3);

  platform::Exec("NOSUCH.EXE", "");
  CheckEqual(platform::PendingDosError(), platform::kDosFileNotFound, "Exec of a missing program");
  platform::DosRelease(platform::FarSegment(record));
}

// Child roles. Kept out of the frame of the checks, so that the stack they measure is their own.
[[gnu::noinline]] void ChildMain(const Str& role) {
  if (role == Str(launcher::kHandshakeToken)) {
    launcher::StartHandshake();
    platform::PokeWord(launcher::SyncField(2), launcher::Launched ? 1 : 0);
    platform::PokeWord(launcher::SyncField(4), platform::ParamCount());
    platform::PokeWord(launcher::SyncField(0), 0x4B4F);
    platform::Exit(0);
  }
  FarPtr record = FarPtr(util::StrToInt(platform::ParamStr(2)));
  static FarPtr s_record;
  static uint16_t s_next;
  s_record = record;
  if (role == Str("FATAL")) {
    platform::AddExitProc([] {
      platform::PokeWord(s_record, 0x4146);
      platform::PokeWord(platform::FarAdvance(s_record, 2), platform::dos::MainStackUsed());
    });
    util::AllocMem(1048560);  // more than there is: CheckDosError, FatalError, the end
    platform::Exit(9);
  }
  if (role == Str("SPIN")) {
    WaitTicks(3);
    platform::PokeWord(record, 0x5350);
    platform::Exit(0);
  }
  // EXIT and BREAK: exit procedures and a timer handler that nobody removes.
  static FarPtr chained;
  chained = platform::GetVector(8);
  platform::SetVector(8, platform::MakeHandler([]() -> FarPtr { return chained; }));
  if (role == Str("EXIT")) {
    // Each writes its letter at the next place: the order they ran in stays in the record.
    platform::AddExitProc(
        [] { platform::PokeByte(platform::FarAdvance(s_record, s_next++), 'A'); });
    platform::AddExitProc(
        [] { platform::PokeByte(platform::FarAdvance(s_record, s_next++), 'B'); });
    platform::Exit(3);
  }
  if (role == Str("BREAK")) {
    platform::AddExitProc([] { platform::PokeByte(s_record, 'B'); });
    TestInvokeInt23();
    platform::PokeByte(s_record, 'X');  // not reached
  }
  platform::Exit(9);
}

}  // namespace
