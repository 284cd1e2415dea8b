// A machine too slow for the song: timer interrupts that come while an earlier interrupt's tick
// work still runs. The card sits on a slow bus here, so that every voice pass outlasts several
// timer periods; the player must acknowledge the late interrupts, keep the time of day running and
// go on with the song where it was, only later, with the card programmed exactly as on a fast
// machine.
#include <algorithm>

#include "launcher/handshake.h"
#include "launcher/sync_relay.h"
#include "machine/bios_data.h"
#include "platform/far_memory.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "player_fixture.h"
#include "util/dos_memory.h"

namespace {

using namespace player_test;

// Each write to the card takes this much machine time on top of the ordinary port access; a
// voice pass over eight restarted voices then lasts about four timer periods.
constexpr uint64_t kSlowWriteTicks = 20;

struct SlowCard {
  static void Out8(uint16_t port, uint8_t value) {
    StandInCard::Out8(port, value);
    machine::Spend(kSlowWriteTicks);
  }
  static void Out16(uint16_t, uint16_t) { machine::Spend(kSlowWriteTicks); }
  static void Attach() {
    machine::ClaimPorts(kBase, kBase + player::gf1::kLastPort,
                        machine::PortDevice{StandInCard::In8, Out8, StandInCard::In16, Out16});
  }
};

// A handler in front of the timer chain that measures how deep the interrupts nest.
struct DepthProbe {
  static inline platform::FarPtr next = 0;
  static inline int depth = 0;
  static inline int deepest = 0;
  static inline uint64_t outermost = 0;  // interrupts that came to code outside any handler
  static inline uint64_t nested = 0;

  // Past kGiveUpDepth the probe acknowledges the interrupt itself and goes no deeper, so that a
  // handler without a bound fails the checks instead of overflowing the test's stack.
  static constexpr int kGiveUpDepth = 8;

  static platform::FarPtr Body() {
    if (depth == 0) ++outermost;
    if (depth > 0) ++nested;
    if (depth == kGiveUpDepth) {
      platform::Out8(0x20, 0x20);
      return platform::kReturnFromInterrupt;
    }
    ++depth;
    if (depth > deepest) deepest = depth;
    platform::CallAsInterrupt(next);
    --depth;
    return platform::kReturnFromInterrupt;
  }
  static void Install() {
    depth = deepest = 0;
    outermost = nested = 0;
    platform::DisableInterrupts();
    next = platform::GetVector(8);
    platform::SetVector(8, platform::MakeHandler(Body));
    platform::EnableInterrupts();
  }
  // Runs the timer until `count` interrupts have come to code outside any handler.
  static void RunOutermost(uint64_t count) {
    while (outermost < count) machine::RunTimerInterrupts(1);
  }
};

// Eight channels that each start a note of another sample on every row, one row per tick at the
// fastest tempo: the heaviest voice passes there are, every 9 or 10 interrupts. With
// `jump_to_position_23` the first row jumps there, past every entry of the launcher's cue table.
modfile::Module HeavyModule(bool jump_to_position_23 = false) {
  modfile::Module mod;
  mod.tag = "8CHN";
  std::vector<int8_t> data(2000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t(i * 5);
  mod.samples[0] = {.name = "a", .data = data, .volume = 40, .loop_start = 0, .loop_length = 2000};
  mod.samples[1] = {.name = "b", .data = data, .volume = 60};
  modfile::Pattern& pattern = mod.patterns.emplace_back(8);
  const char* notes[] = {"C-2", "E-2", "G-2", "C-3"};
  for (int row = 0; row < 64; ++row)
    for (int channel = 0; channel < 8; ++channel)
      pattern.Set(
          row, channel,
          std::string(notes[(row + channel) % 4]) + ((row + channel) % 2 ? " 01 000" : " 02 000"));
  pattern.Set(0, 0, "C-2 02 F01").Set(0, 1, "E-2 01 FFF");
  mod.orders = {0, 0};
  if (jump_to_position_23) {
    mod.patterns.push_back(pattern);
    mod.patterns[1].Set(0, 2, "G-2 01 B16");
    mod.orders = std::vector<uint8_t>(24, 0);
    mod.orders[0] = 1;
  }
  return mod;
}

// Between the relay and the player: the record and the cue index as each relay run leaves them;
// counts the relay runs that fired an entry, and the late interrupts whose relay changed anything.
struct RecordWatch {
  static inline platform::FarPtr player = 0;
  static inline int depth = 0;
  static inline uint64_t late = 0, changed_in_late = 0, fired = 0;
  static inline uint16_t last[4];
  static void Read(uint16_t (&state)[4]) {
    for (int i = 0; i < 3; ++i) state[i] = platform::PeekWord(launcher::SyncField(uint16_t(2 * i)));
    state[3] = uint16_t(launcher::CueIndex);
  }
  static void Install() {
    depth = 0;
    late = changed_in_late = fired = 0;
    Read(last);
    platform::DisableInterrupts();
    player = launcher::SavedInt8Vector;
    launcher::SavedInt8Vector = platform::MakeHandler(Body);
    platform::EnableInterrupts();
  }
  static platform::FarPtr Body() {
    uint16_t now[4];
    Read(now);
    ++depth;
    if (depth > 1) {
      ++late;
      if (!std::equal(now, now + 4, last)) ++changed_in_late;
    } else {
      if (now[3] != last[3]) ++fired;
      std::copy(now, now + 4, last);
    }
    platform::CallAsInterrupt(player);
    --depth;
    return platform::kReturnFromInterrupt;
  }
};

class LateInterruptTest : public PlayerTest {
 protected:
  // The card's accesses over the first `interrupts` interrupts that found no work running, on a
  // fresh machine with the card on the ordinary or the slow bus.
  Trace CardTrace(const modfile::Module& mod, bool slow, uint64_t interrupts) {
    PlayerTest::SetUp();
    if (slow) SlowCard::Attach();
    Play(mod);
    bios_start_ = machine::BiosTickCount();
    DepthProbe::Install();
    machine::StartPortRecording();
    DepthProbe::RunOutermost(interrupts);
    machine::StopPortRecording();
    Trace trace = CardAccesses();
    machine::ClearPortRecording();
    return trace;
  }
  uint32_t bios_start_ = 0;
};

TEST_F(LateInterruptTest, ASlowMachinePlaysTheSameCardSequenceLaterWithNestingOneDeep) {
  const modfile::Module mod = HeavyModule();
  Trace fast = CardTrace(mod, false, 400);
  ASSERT_EQ(DepthProbe::deepest, 1) << "the work fits the period on the ordinary bus";
  player::UnloadModule();

  Trace slow = CardTrace(mod, true, 400);
  uint64_t all = DepthProbe::outermost + DepthProbe::nested;
  // The work of many interrupts outlasted the period, and nothing nested deeper than one.
  EXPECT_GT(DepthProbe::nested, 100u);
  EXPECT_EQ(DepthProbe::deepest, 2);
  EXPECT_EQ(player::LateInterrupts, DepthProbe::nested);
  EXPECT_EQ(player::InterruptCount, all);
  // The late interrupts still count towards the BIOS clock.
  EXPECT_EQ(machine::BiosTickCount() - bios_start_, all / player::kChainInterval);
  // Every tick's work ran once, in order, exactly as on the fast machine.
  ASSERT_FALSE(fast.empty());
  EXPECT_EQ(slow.size(), fast.size());
  EXPECT_TRUE(slow == fast);
}

TEST_F(LateInterruptTest, TheRelayLeavesTheRecordAloneInALateInterrupt) {
  launcher::StartCueTable();
  launcher::SyncPtr = util::AllocMem(launcher::kSyncRecordBytes);
  for (uint16_t field : {launcher::kSyncOrder, launcher::kSyncRow, launcher::kSyncCue})
    platform::PokeWord(launcher::SyncField(field), 0);
  SlowCard::Attach();
  Play(HeavyModule(true));
  launcher::InstallSyncRelay();

  RecordWatch::Install();

  // Past position 23, row 1 the table runs through one entry per interrupt: a relay that worked
  // in a late interrupt would change the record there.
  DepthProbe::Install();
  DepthProbe::RunOutermost(200);
  EXPECT_EQ(DepthProbe::deepest, 2);
  EXPECT_GT(RecordWatch::late, 50u);
  EXPECT_EQ(RecordWatch::changed_in_late, 0u);
  // The relay still follows the song at the interrupts that find the work done.
  EXPECT_EQ(int16_t(platform::PeekWord(launcher::SyncField(launcher::kSyncOrder))), 23);
  EXPECT_GT(RecordWatch::fired, 150u);
  launcher::RemoveSyncRelay();
}

}  // namespace
