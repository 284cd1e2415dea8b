// The timer handler: ticks from the tempo accumulator, the voice passes' place after each tick,
// the chain to the BIOS clock and the tempo effect.
#include <set>

#include "machine/bios_data.h"
#include "player_fixture.h"

namespace {

using namespace player_test;

using PlayerTimerTest = PlayerTest;

// Interrupt numbers (from 1) of the next `count` interrupts that touched the card.
std::set<int> InterruptsWithCardWork(int count) {
  std::set<int> busy;
  machine::StartPortRecording();
  for (int i = 1; i <= count; ++i) {
    machine::ClearPortRecording();
    machine::RunTimerInterrupts(1);
    for (const auto& a : machine::RecordedPortAccesses())
      if (a.port >= kBase && a.port <= kBase + 0x10F) busy.insert(i);
  }
  machine::StopPortRecording();
  return busy;
}

// Interrupt numbers of the ticks among the next `count` interrupts.
std::vector<int> TickInterrupts(int count) {
  std::vector<int> ticks;
  for (int i = 1; i <= count; ++i) {
    machine::RunTimerInterrupts(1);
    if (player::SubTick == 0) ticks.push_back(i);
  }
  return ticks;
}

TEST_F(PlayerTimerTest, TheFirstTickIsThe21stInterrupt) {
  modfile::Module mod = OnePatternModule(100);
  mod.patterns[0].Set(0, 0, "C-2 01 000");
  Play(mod);
  RunInterrupts(20);
  EXPECT_EQ(player::OrderCounter, 0);
  EXPECT_EQ(player::RowCounter, 64);
  EXPECT_EQ(player::Channels[0].Sample, 0);
  RunInterrupts(1);
  EXPECT_EQ(player::OrderCounter, 1);
  EXPECT_EQ(player::CurrentOrder, 1);
  EXPECT_EQ(player::RowCounter, 1);
  EXPECT_EQ(player::CurrentRow, 0);
  EXPECT_EQ(player::Channels[0].Sample, 1);
  EXPECT_EQ(player::InterruptCount, 21u);
}

TEST_F(PlayerTimerTest, ARowAtSpeed6Lasts120Interrupts) {
  Play(OnePatternModule(100));
  RunInterrupts(21 + 119);
  EXPECT_EQ(player::RowCounter, 1);
  RunInterrupts(1);
  EXPECT_EQ(player::RowCounter, 2);
  RunInterrupts(120);
  EXPECT_EQ(player::RowCounter, 3);
}

TEST_F(PlayerTimerTest, TicksComeEvery20InterruptsAndTheVoicePassesAt4And5AfterEach) {
  Play(OnePatternModule(100));
  std::vector<int> ticks = TickInterrupts(100);
  EXPECT_EQ(ticks, (std::vector<int>{21, 41, 61, 81}));
  player::UnloadModule();
  Play(OnePatternModule(100));
  EXPECT_EQ(InterruptsWithCardWork(100), (std::set<int>{25, 26, 45, 46, 65, 66, 85, 86}));
}

TEST_F(PlayerTimerTest, ThePreviousHandlerRunsOnEvery55thInterrupt) {
  Play(OnePatternModule(100));
  uint32_t start = machine::BiosTickCount();
  RunInterrupts(54);
  EXPECT_EQ(machine::BiosTickCount(), start);
  RunInterrupts(1);
  EXPECT_EQ(machine::BiosTickCount(), start + 1);
  RunInterrupts(54);
  EXPECT_EQ(machine::BiosTickCount(), start + 1);
  RunInterrupts(1);
  EXPECT_EQ(machine::BiosTickCount(), start + 2);
  RunInterrupts(55 * 100);
  EXPECT_EQ(machine::BiosTickCount(), start + 102);
}

struct TempoCase {
  const char* cell;
  uint32_t ticks_per_second;
};

TEST_F(PlayerTimerTest, TempoEffectSetsWholeTicksPerSecond) {
  const TempoCase cases[] = {{"--- 00 F20", 12},
                             {"--- 00 FFF", 102},
                             {"--- 00 F21", 13},
                             {"--- 00 F7D", 50},
                             {"--- 00 F96", 60}};
  for (const TempoCase& c : cases) {
    SCOPED_TRACE(c.cell);
    modfile::Module mod = OnePatternModule(100);
    mod.patterns[0].Set(0, 0, c.cell);
    Play(mod);
    RunInterrupts(21);
    uint32_t expected = uint32_t((uint64_t(c.ticks_per_second) << 32) / 1000);
    EXPECT_EQ(player::TempoIncrement, expected);
    std::vector<int> ticks = TickInterrupts(1000);
    EXPECT_NEAR(double(ticks.size()), c.ticks_per_second * 1000 / 1000.0, 1.0);
    player::UnloadModule();
  }
}

TEST_F(PlayerTimerTest, ATempoChangeCountsFromTheNextInterruptWithoutClearingTheAccumulator) {
  modfile::Module mod = OnePatternModule(100);
  mod.patterns[0].Set(0, 0, "--- 00 F20");
  Play(mod);
  RunInterrupts(20);
  uint32_t before_tick = player::TempoAccumulator;
  RunInterrupts(1);  // the row tick that changes the tempo
  uint32_t after_tick = player::TempoAccumulator;
  EXPECT_EQ(after_tick, before_tick + player::TempoIncrementFor(50));
  RunInterrupts(1);
  EXPECT_EQ(player::TempoAccumulator, after_tick + player::TempoIncrementFor(12));
}

TEST_F(PlayerTimerTest, InstallingAgainResetsTheTempoButNotTheSong) {
  modfile::Module mod = OnePatternModule(100);
  mod.patterns[0].Set(0, 0, "C-2 01 F03");
  mod.patterns[0].Set(0, 1, "--- 00 F20");
  Play(mod);
  RunInterrupts(300);
  player::RemovePlayerTimer();
  uint16_t row = player::RowCounter;
  player::InstallPlayerTimer();
  EXPECT_EQ(player::TempoIncrement, player::TempoIncrementFor(50));
  EXPECT_EQ(player::TempoAccumulator, 0u);
  EXPECT_EQ(player::SubTick, 20);
  EXPECT_EQ(player::InterruptCount, 0u);
  EXPECT_EQ(player::ChainCountdown, 55);
  EXPECT_EQ(player::Speed, 3);
  EXPECT_EQ(player::RowCounter, row);
  EXPECT_EQ(player::Channels[0].Frequency, 0);
  EXPECT_EQ(player::Channels[0].Volume, 0);
  EXPECT_EQ(player::Channels[0].Sample, 1);  // the rest of the record stays
  player::RemovePlayerTimer();
}

TEST_F(PlayerTimerTest, AtTheFastestTempoBothPassesStillRunOncePerTick) {
  modfile::Module mod = OnePatternModule(100);
  mod.patterns[0].Set(0, 0, "C-2 01 FFF");
  Play(mod);
  RunInterrupts(21);
  std::set<int> busy = InterruptsWithCardWork(200);
  // Ticks every 9 or 10 interrupts; each is followed by exactly two interrupts with card work.
  EXPECT_NEAR(double(busy.size()), 2 * 200 * 102 / 1000.0, 2.0);
  for (int i : busy) {
    if (i < 200) {
      EXPECT_TRUE(busy.count(i - 1) || busy.count(i + 1)) << i;
    }
  }
}

}  // namespace
