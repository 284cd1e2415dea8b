// The sync relay in front of the real player, as the launcher installs it, driven by the timer
// interrupt over small modules made here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_cues.h"
#include "launcher/handshake.h"
#include "launcher/sync_relay.h"
#include "machine/machine.h"
#include "platform/far_memory.h"
#include "player/player.h"
#include "spine_test_support.h"
#include "tools/modfile/mod_writer.h"
#include "util/dos_memory.h"

namespace {

struct CueChange {
  uint64_t interrupt;
  int16_t index;  // the entry that fired
  int16_t cue;
};

class RelayWithPlayerTest : public spine_test::DosTest {
 protected:
  // Plays the module with the relay in front of the player, as the launcher's sequence does.
  void Start(const modfile::Module& module) {
    modfile::SaveMod(module, (C() / "song.mod").string());
    player::StartPlayer();
    launcher::StartCueTable();
    player::ResetPlayer();
    player::LoadModule("song.mod");
    player::StartMusic();
    launcher::SyncPtr = util::AllocMem(launcher::kSyncRecordBytes);
    for (uint16_t field : {launcher::kSyncOrder, launcher::kSyncRow, launcher::kSyncCue})
      platform::PokeWord(launcher::SyncField(field), 0);
    launcher::CueIndex = 1;
    launcher::InstallSyncRelay();
  }
  int16_t Field(uint16_t field) { return int16_t(platform::PeekWord(launcher::SyncField(field))); }
  // Runs interrupts until `count` entries have fired (or `limit` interrupts have passed).
  std::vector<CueChange> RunUntilFired(size_t count, uint64_t limit) {
    std::vector<CueChange> changes;
    int16_t index = launcher::CueIndex;
    for (uint64_t n = 1; n <= limit && changes.size() < count; ++n) {
      machine::RunTimerInterrupts(1);
      if (launcher::CueIndex != index) {
        changes.push_back({n, index, Field(launcher::kSyncCue)});
        index = launcher::CueIndex;
      }
    }
    return changes;
  }
};

// Patterns that play one row per tick, so a song of 23 positions passes in about 30,000
// interrupts.
modfile::Pattern FastPattern() {
  modfile::Pattern pattern;
  pattern.Set(0, 0, "--- 00 F01");
  return pattern;
}

TEST_F(RelayWithPlayerTest, BeforeTheFirstRowTheRecordWaitsAtOrderZeroRowSixtyFour) {
  modfile::Module module;
  module.patterns.push_back(FastPattern());
  module.orders = {0};
  Start(module);
  // The first tick, and with it the first row, comes at the 21st interrupt after StartMusic.
  for (int n = 1; n <= 21; ++n) {
    machine::RunTimerInterrupts(1);
    EXPECT_EQ(Field(launcher::kSyncOrder), 0) << n;
    EXPECT_EQ(Field(launcher::kSyncRow), 64) << n;
    EXPECT_EQ(Field(launcher::kSyncCue), 0) << n;
    EXPECT_EQ(launcher::CueIndex, 1) << n;
  }
  machine::RunTimerInterrupts(1);
  EXPECT_EQ(Field(launcher::kSyncOrder), 1);
  EXPECT_EQ(Field(launcher::kSyncRow), 1);
  EXPECT_EQ(Field(launcher::kSyncCue), 10);
}

TEST_F(RelayWithPlayerTest, ASongThatReachesEveryCueDeliversTheTableInOrder) {
  modfile::Module module;
  module.patterns.push_back(FastPattern());
  module.orders = std::vector<uint8_t>(23, 0);
  Start(module);
  std::vector<CueChange> changes = RunUntilFired(launcher::kCueCount, 40000);
  ASSERT_EQ(changes.size(), size_t(launcher::kCueCount));
  for (int i = 0; i < launcher::kCueCount; ++i) {
    EXPECT_EQ(changes[size_t(i)].index, i + 1);
    EXPECT_EQ(changes[size_t(i)].cue, cue_test::kExpectedCues[i].cue) << "entry " << i + 1;
  }
  EXPECT_EQ(launcher::CueIndex, 1);
}

// On the row of a position jump B0A the player shows order 10 and row 64 until position 11
// starts: the entries up to (10,1) fire one per interrupt during that row, entry 27 (11,1) when
// position 11 has started.
TEST_F(RelayWithPlayerTest, AJumpFromPositionThreeToElevenFiresThePassedEntriesOnePerInterrupt) {
  modfile::Module module;
  module.patterns.push_back(FastPattern());
  module.patterns.push_back(FastPattern());
  module.patterns[1].Set(43, 1, "--- 00 B0A");  // row 44 of position 3 jumps to position 11
  module.orders = std::vector<uint8_t>(23, 0);
  module.orders[2] = 1;
  Start(module);
  std::vector<CueChange> changes = RunUntilFired(26, 40000);
  ASSERT_EQ(changes.size(), 26u);
  EXPECT_EQ(changes[22].index, 23);  // (3,44), on the jump's row
  for (size_t i = 23; i < 26; ++i) {
    EXPECT_EQ(changes[i].interrupt, changes[22].interrupt + (i - 22)) << "entry " << i + 1;
    EXPECT_EQ(changes[i].cue, 20) << "entry " << i + 1;
  }
  EXPECT_EQ(Field(launcher::kSyncOrder), 10);
  EXPECT_EQ(Field(launcher::kSyncRow), 64);
  std::vector<CueChange> last = RunUntilFired(1, 100);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].index, 27);
  EXPECT_EQ(last[0].cue, 30);
  EXPECT_EQ(Field(launcher::kSyncOrder), 11);
  EXPECT_EQ(Field(launcher::kSyncRow), 1);
  EXPECT_EQ(launcher::CueIndex, 28);
  EXPECT_TRUE(RunUntilFired(1, 200).empty());  // entry 28 waits for row 32
}

}  // namespace
