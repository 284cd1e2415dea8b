// DOS memory running out at each allocation the system makes: the pattern block and the sample
// buffer of the loader, the launcher's SyncRecord, a part program's own block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_test_support.h"
#include "launcher/handshake.h"
#include "machine/dos_memory.h"
#include "machine/machine.h"
#include "player/module.h"
#include "player/player.h"

namespace {

namespace fs = faults::fs;
using faults::DosBlock;
using faults::FaultTest;
using faults::MachineAsFound;
using test_support::ScreenRow;

constexpr uint16_t kRecordParagraphs = 1;

// Everything DOS has left, taken by someone else the moment the music has started: the next
// allocation, the launcher's record, finds none.
std::vector<DosBlock> taken_while_playing;
void TakeAllMemoryOnceMusicPlays() {
  if (!player::MusicPlaying || !taken_while_playing.empty()) return;
  uint16_t segment = 0;
  while (uint16_t largest = machine::LargestFreeBlock()) {
    ASSERT_EQ(machine::AllocateBlock(largest, machine::CurrentPsp(), segment), 0);
    taken_while_playing.push_back(DosBlock{segment, machine::CurrentPsp(), largest});
  }
}

struct MemoryCase {
  const char* allocation;  // the one that is refused
  int patterns;            // of the module
  uint16_t free;           // paragraphs left free before the run
  bool take_all_when_playing;
  uint16_t player_error;  // how the load ended
  size_t parts_run;
  const char* fatal;  // the error screen's message, or none
};

// Sizes: a part needs its own block (kChildProgramParagraphs), the record one paragraph, and each
// block one paragraph more for its MCB. Allocation is first fit from the start of the free area.
constexpr uint16_t kPart = machine::kChildProgramParagraphs;
const MemoryCase kCases[] = {
    // 65 patterns are more than is free, yet the record and each part fit.
    {"pattern block", 65, uint16_t(kPart + 2), false, 3, 6, nullptr},
    // The patterns fit but the 64 KiB buffer does not; the patterns go back, so the record and the
    // parts fit where they were.
    {"sample buffer", 1, uint16_t(kPart + 2), false, 3, 6, nullptr},
    // The module loads, the record then fits, a part does not.
    {"part's own block", 1,
     uint16_t(faults::PatternParagraphs(1) + 1 + faults::kSampleBufferParagraphs + 1 + 8), false, 0,
     0, nullptr},
    {"SyncRecord", 1, 0, true, 0, 0, "Dos : Insufficient memory(ALLOCMEM,08h)."},
};

TEST_F(FaultTest, EachAllocationThatDosRefusesHasItsOutcomeAndLeavesNothingBehind) {
  for (const MemoryCase& c : kCases) {
    SCOPED_TRACE(c.allocation);
    machine::Boot();
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    fs::remove(log_);
    taken_while_playing.clear();
    PutModule(faults::SmallModule(c.patterns));
    PutStandIns({1, 2, 3, 4, 5, 6});
    if (c.free) LeaveFree(c.free);
    if (c.take_all_when_playing) machine::AddPollHook(TakeAllMemoryOnceMusicPlays);
    MachineAsFound before = MachineAsFound::Take();

    EXPECT_EQ(RunInProcess({'2'}), 0);
    EXPECT_EQ(player::PlayerError, c.player_error);
    std::vector<std::string> parts = PartReports();
    EXPECT_EQ(parts.size(), c.parts_run);
    for (const std::string& part : parts) {
      if (c.player_error == 0) continue;
      // No music: the record holds the position of a song that never started.
      EXPECT_EQ(faults::ReportValue(part, "later_order"), "0") << part;
      EXPECT_EQ(faults::ReportValue(part, "later_row"), "64") << part;
      EXPECT_EQ(faults::ReportValue(part, "cue"), "0") << part;
    }
    std::vector<DosBlock> kept = taken_while_playing;
    if (c.fatal) {
      EXPECT_NE(ScreenRow(0).find(std::string(" : ") + c.fatal), std::string::npos) << ScreenRow(0);
      // The module's patterns stay with the launcher, as DOS takes a program's blocks back when
      // it ends; the player's exit procedure only takes its handler off.
      kept.push_back(DosBlock{platform::FarSegment(player::PatternBlock), machine::CurrentPsp(),
                              faults::PatternParagraphs(c.patterns)});
    } else {
      EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 21) << "not a normal end";
      kept.push_back(DosBlock{platform::FarSegment(launcher::SyncPtr), machine::CurrentPsp(),
                              kRecordParagraphs});
    }
    before.Expect(kept);
  }
}

}  // namespace
