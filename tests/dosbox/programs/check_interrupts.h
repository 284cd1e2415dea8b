// DOSTEST checks: interrupts.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

volatile uint16_t body_a_runs = 0, body_b_runs = 0;
FarPtr handler_b = 0;

FarPtr BodyA() {
  body_a_runs = uint16_t(body_a_runs + 1);
  return handler_b;  // chains by far jump
}
FarPtr BodyB() {
  body_b_runs = uint16_t(body_b_runs + 1);
  return platform::kReturnFromInterrupt;
}

uint16_t FlagsNow() {
  uint16_t flags;
  asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
  return flags;
}

// A relay and a player as the launcher has them: the relay enters the player as an interrupt; the
// player acknowledges, enables interrupts, counts and every 55th time goes on to the BIOS clock.
FarPtr saved_relay_vector = 0, saved_player_vector = 0;
volatile uint32_t relay_runs = 0, player_runs = 0, child_runs = 0;
volatile uint16_t player_countdown = 55;
volatile bool in_child = false;

FarPtr RelayBody() {
  relay_runs = relay_runs + 1;
  if (in_child) child_runs = child_runs + 1;
  platform::CallAsInterrupt(saved_relay_vector);
  return platform::kReturnFromInterrupt;
}

FarPtr PlayerBody() {
  platform::Out8(0x20, 0x20);
  platform::EnableInterrupts();
  player_runs = player_runs + 1;
  test_resident_counter = uint16_t(test_resident_counter + 1);
  for (int i = 0; i < 200; i = i + 1)
    asm volatile("");  // some work, long enough for nesting to matter
  player_countdown = uint16_t(player_countdown - 1);
  if (player_countdown == 0) {
    player_countdown = 55;
    return saved_player_vector;
  }
  return platform::kReturnFromInterrupt;
}

void CheckInterrupts() {
  FarPtr a = platform::MakeHandler(BodyA);
  handler_b = platform::MakeHandler(BodyB);
  CheckEqual(platform::FarSegment(a), platform::dos::OwnSegment(), "a handler lies in our segment");
  Check(a != handler_b, "two bodies, two handlers");
  Check(platform::MakeHandler(BodyA) == a, "the same body, the same handler");

  FarPtr old60 = platform::GetVector(0x60);
  platform::SetVector(0x60, a);
  Check(platform::GetVector(0x60) == a, "SetVector/GetVector");
  uint16_t flags_before = FlagsNow();
  platform::CallAsInterrupt(a);
  Check(body_a_runs == 1 && body_b_runs == 1,
        "CallAsInterrupt runs the body, which chains by far jump");
  CheckEqual(FlagsNow() & 0x0200, flags_before & 0x0200, "interrupt flag as before the call");
  // The real instruction: int 60h.
  asm volatile("int $0x60" ::: "memory");
  Check(body_a_runs == 2 && body_b_runs == 2, "int 60h reaches the body");
  platform::SetVector(0x60, old60);

  // The launcher's timer chain at 1 kHz for five BIOS ticks.
  platform::DisableInterrupts();
  saved_player_vector = platform::GetVector(8);
  platform::SetVector(8, platform::MakeHandler(PlayerBody));
  platform::SetTimerDivisor(platform::kPitDivisor1000Hz);
  saved_relay_vector = platform::GetVector(8);
  platform::SetVector(8, platform::MakeHandler(RelayBody));
  platform::EnableInterrupts();
  // DOS enables interrupts inside its calls, so the player may have run alone once or twice
  // between the two vector changes; from here on the relay enters it every time.
  platform::DisableInterrupts();
  int32_t alone = int32_t(player_runs - relay_runs);
  platform::EnableInterrupts();
  uint16_t t0 = BiosTicks();
  WaitTicks(5);
  platform::DisableInterrupts();
  uint32_t runs = player_runs, relays = relay_runs;
  platform::EnableInterrupts();
  Check(runs >= 5 * 55 - 2 && runs <= 6 * 55 + 2, Str("about 55 timer interrupts per BIOS tick: ") +
                                                      util::IntToStr(int32_t(runs)) + " in " +
                                                      util::IntToStr(BiosTicks() - t0));
  CheckEqual(int32_t(runs - relays), alone, "the relay enters the player every time");

  // While a child program runs, the handlers run on its stack: they must switch to their own.
  // While the child runs, a resident program sits behind the player that works on a stack of its
  // own with interrupts on: the interrupts that come in from its stack must go to ours below
  // everything still in use there (the relay's and the player's frames, the resident's words).
  FarPtr resident_stack = util::AllocMem(1024);
  test_resident_segment = platform::FarSegment(resident_stack);
  test_resident_next = saved_player_vector;
  platform::DisableInterrupts();
  saved_player_vector =
      MakeFar(platform::dos::OwnSegment(),
              uint16_t(platform::dos::Near(reinterpret_cast<void*>(test_resident_handler))));
  platform::EnableInterrupts();
  FarPtr record = util::AllocMem(16);
  uint16_t used_before = platform::dos::InterruptStackUsed();
  in_child = true;
  RunChild(Str("SPIN ") + PointerText(record));
  in_child = false;
  CheckEqual(platform::PendingDosError(), 0, "Exec of the SPIN child");
  Check(child_runs > 50,
        Str("the timer chain ran while the child ran: ") + util::IntToStr(int32_t(child_runs)));
  CheckEqual(platform::PeekWord(record), 0x5350, "the child ran");
  Info(Str("interrupt stack used: ") + util::IntToStr(platform::dos::InterruptStackUsed()) +
       " of " + util::IntToStr(platform::dos::InterruptStackSize()) +
       " bytes (before the child: " + util::IntToStr(used_before) + ")");
  Check(platform::dos::InterruptStackUsed() > used_before,
        "the handlers used their own stack in the child");
  platform::DisableInterrupts();
  saved_player_vector = test_resident_next;
  platform::EnableInterrupts();
  Check(test_resident_switches >= 2, Str("the resident handler ran on its own stack: ") +
                                         util::IntToStr(test_resident_switches));
  CheckEqual(test_resident_damaged, 0,
             "interrupts from a resident program's stack leave our stack's frames alone");
  platform::DosRelease(platform::FarSegment(resident_stack));

  platform::DisableInterrupts();
  platform::SetVector(8, saved_relay_vector);
  platform::SetTimerDivisor(platform::kPitDivisorBios);
  platform::SetVector(8, saved_player_vector);
  platform::EnableInterrupts();
  uint32_t after = player_runs;
  WaitTicks(2);
  CheckEqual(int32_t(player_runs), int32_t(after), "removed handlers run no more");
  platform::DosRelease(platform::FarSegment(record));
}

}  // namespace
