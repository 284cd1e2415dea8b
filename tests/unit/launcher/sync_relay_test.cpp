// The sync relay on the virtual PC's timer interrupt: the record follows the song position, the
// cue table fires one entry per interrupt, and the interrupt is passed on.
#include "launcher/sync_relay.h"

#include <gtest/gtest.h>

#include <vector>

#include "../host_test_support.h"
#include "expected_cues.h"
#include "launcher/handshake.h"
#include "machine/cpu.h"
#include "machine/machine.h"
#include "platform/far_memory.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "player/player.h"
#include "player/song.h"
#include "util/dos_memory.h"

namespace {

using launcher::CueIndex;

struct Record {
  int16_t order, row, cue;
  friend bool operator==(const Record&, const Record&) = default;
};
std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "(" << r.order << "," << r.row << "," << r.cue << ")";
}

Record ReadRecord() {
  return {int16_t(platform::PeekWord(launcher::SyncField(launcher::kSyncOrder))),
          int16_t(platform::PeekWord(launcher::SyncField(launcher::kSyncRow))),
          int16_t(platform::PeekWord(launcher::SyncField(launcher::kSyncCue)))};
}

uint16_t& SongWord(int word) {
  return player::PlayerInfo.SongPosition[word];
}

// Stands in for the player's handler behind the relay: acknowledges the interrupt, notes what
// the record said when it was entered, and moves the song on by one row.
int chained_calls = 0;
Record seen_by_chained;
platform::FarPtr ChainedHandler() {
  ++chained_calls;
  seen_by_chained = ReadRecord();
  SongWord(player::kRowCounterWord) = uint16_t(SongWord(player::kRowCounterWord) + 1);
  platform::Out8(0x20, 0x20);
  return platform::kReturnFromInterrupt;
}

class SyncRelayTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    player::StartPlayer();
    launcher::StartCueTable();
    launcher::SyncPtr = util::AllocMem(launcher::kSyncRecordBytes);
    for (uint16_t field : {launcher::kSyncOrder, launcher::kSyncRow, launcher::kSyncCue})
      platform::PokeWord(launcher::SyncField(field), 0);
    CueIndex = 1;
    chained_ = platform::MakeHandler(ChainedHandler);
    platform::SetVector(8, chained_);
    launcher::InstallSyncRelay();
  }
  // One timer interrupt with the song at (order, row) when it comes.
  Record Interrupt(int order, int row) {
    SongWord(player::kOrderCounterWord) = uint16_t(order);
    SongWord(player::kRowCounterWord) = uint16_t(row);
    machine::RunTimerInterrupts(1);
    return ReadRecord();
  }
  platform::FarPtr chained_ = 0;
};

TEST_F(SyncRelayTest, SitsInFrontOfTheHandlerItFoundAndComesOffAgain) {
  EXPECT_EQ(platform::GetVector(8), platform::MakeHandler(launcher::SyncTimerHandler));
  EXPECT_EQ(launcher::SavedInt8Vector, chained_);
  for (int i = 0; i < 3; ++i) Interrupt(0, 64);
  EXPECT_EQ(chained_calls, 3);
  launcher::RemoveSyncRelay();
  EXPECT_EQ(platform::GetVector(8), chained_);
  EXPECT_EQ(Interrupt(5, 5), (Record{0, 64, 0}));  // no longer updated
  EXPECT_EQ(chained_calls, 4);
}

TEST_F(SyncRelayTest, CopiesThePositionBeforeThePlayerRunsAndWaitsForTheFirstRow) {
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Interrupt(0, 64), (Record{0, 64, 0}));
    EXPECT_EQ(seen_by_chained, (Record{0, 64, 0}));  // the relay ran first
    EXPECT_EQ(CueIndex, 1);
  }
  // The handler behind it moved the song on; the record shows that from the next interrupt.
  machine::RunTimerInterrupts(1);
  EXPECT_EQ(ReadRecord(), (Record{0, 65, 0}));
}

TEST_F(SyncRelayTest, EntriesFireOnePerInterruptAsTheSongReachesThem) {
  struct Step {
    int order, row;
    int cue, index;
  } steps[] = {
      {1, 1, 10, 2},  // entry 1 (1,0) as soon as position 1 has started
      {1, 1, 10, 2},  // row one less than entry 2's: it waits
      {1, 2, 20, 3},  // equal row: it fires
      {1, 2, 20, 3},
      // A pattern break sets the row to 64: the position's pending entries fire one by one.
      {1, 64, 10, 4},
      {1, 64, 20, 5},
      {1, 64, 10, 6},
      {1, 64, 20, 7},
      {1, 64, 10, 8},
      {1, 64, 20, 9},
      {1, 64, 10, 10},
      {1, 64, 20, 11},
      {1, 64, 10, 12},
      {1, 64, 20, 13},
      {1, 64, 10, 14},
      {1, 64, 20, 15},
      {1, 64, 10, 16},
      {1, 64, 30, 17},
      {1, 64, 30, 17},  // entry 17 belongs to position 2
      {2, 1, 10, 18},
      {1, 40, 10, 18},  // the song went back: entries only fire forwards
      {3, 44, 30, 19},
      {3, 44, 11, 20},
      {3, 44, 12, 21},
      {3, 44, 13, 22},
      {3, 44, 12, 23},
      {3, 44, 13, 24},
      {3, 44, 13, 24},
      // A jump from position 3, row 44 straight to position 11: entries 24 to 27.
      {11, 1, 20, 25},
      {11, 1, 20, 26},
      {11, 1, 20, 27},
      {11, 1, 30, 28},
      {11, 1, 30, 28},
  };
  int n = 0;
  for (const auto& s : steps) {
    Record r = Interrupt(s.order, s.row);
    ++n;
    EXPECT_EQ(r, (Record{int16_t(s.order), int16_t(s.row), int16_t(s.cue)})) << "interrupt " << n;
    EXPECT_EQ(CueIndex, s.index) << "interrupt " << n;
  }
}

// Stands in for a player whose work outlasts the timer period: with interrupts enabled it moves
// the song to a new position the way a row's update does (row first, then order), and the next
// interrupt comes in between. The nested call notes the record and the position it finds.
int slow_depth = 0;
Record seen_when_late;
Record position_when_late;
platform::FarPtr SlowPlayer() {
  platform::Out8(0x20, 0x20);
  if (slow_depth > 0) {
    seen_when_late = ReadRecord();
    position_when_late = {int16_t(SongWord(player::kOrderCounterWord)),
                          int16_t(SongWord(player::kRowCounterWord)), 0};
    return platform::kReturnFromInterrupt;
  }
  ++slow_depth;
  platform::EnableInterrupts();
  SongWord(player::kRowCounterWord) = 0;
  machine::RunTimerInterrupts(1);
  SongWord(player::kOrderCounterWord) = uint16_t(SongWord(player::kOrderCounterWord) + 1);
  platform::DisableInterrupts();
  --slow_depth;
  return platform::kReturnFromInterrupt;
}

TEST_F(SyncRelayTest, AnInterruptWhileThePlayerWorksPassesStraightOnAndLeavesTheRecordAlone) {
  launcher::SavedInt8Vector = platform::MakeHandler(SlowPlayer);
  seen_when_late = position_when_late = Record{-1, -1, -1};
  // Position 1, row 63 becomes position 2, row 0; half way there the song says (1, 0).
  EXPECT_EQ(Interrupt(1, 63), (Record{1, 63, 10}));
  EXPECT_EQ(position_when_late, (Record{1, 0, 0})) << "the late interrupt came half way";
  EXPECT_EQ(seen_when_late, (Record{1, 63, 10})) << "the late relay changed the record";
  EXPECT_EQ(CueIndex, 2);
  // The next interrupt that finds the work done shows where the song went.
  machine::RunTimerInterrupts(1);
  EXPECT_EQ(ReadRecord(), (Record{2, 0, 20}));
}

TEST_F(SyncRelayTest, AtTheEndOfTheSongTheTableRunsThroughOnePerInterrupt) {
  std::vector<int16_t> cues;
  for (int i = 0; i < launcher::kCueCount; ++i) cues.push_back(Interrupt(23, 1).cue);
  EXPECT_EQ(CueIndex, 1);
  for (int i = 0; i < launcher::kCueCount; ++i)
    EXPECT_EQ(cues[size_t(i)], cue_test::kExpectedCues[i].cue) << "entry " << i + 1;
  EXPECT_EQ(Interrupt(23, 1).cue, 10);  // entry 1 again
  EXPECT_EQ(CueIndex, 2);
}

TEST_F(SyncRelayTest, AnEarlyEndOfTheRunTakesTheRelayOff) {
  Interrupt(0, 64);
  EXPECT_THROW(platform::Exit(0), platform::host::ProgramEnded);
  EXPECT_EQ(platform::GetVector(8), chained_);
}

TEST_F(SyncRelayTest, AfterItsRemovalTheExitLeavesTheVectorAlone) {
  launcher::RemoveSyncRelay();
  platform::FarPtr other = platform::MakeFar(0x1234, 0x5678);
  platform::SetVector(8, other);
  EXPECT_THROW(platform::Exit(0), platform::host::ProgramEnded);
  EXPECT_EQ(platform::GetVector(8), other);
}

TEST(CueTable, EveryEntryIsWhereThePartsExpectItWithItsCue) {
  launcher::StartCueTable();
  ASSERT_EQ(launcher::kCueCount, cue_test::kExpectedCueCount);
  for (int i = 0; i < launcher::kCueCount; ++i) {
    const launcher::CueEntry& e = launcher::CueTable[i];
    const cue_test::ExpectedCue& x = cue_test::kExpectedCues[i];
    EXPECT_EQ((Record{e.Order, e.Row, e.Cue}), (Record{x.order, x.row, x.cue}))
        << "entry " << i + 1;
  }
}

}  // namespace
