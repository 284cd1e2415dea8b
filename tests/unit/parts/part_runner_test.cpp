#include "parts/common/part_runner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "machine/machine.h"
#include "machine/vga.h"
#include "parts/effects/effects.h"
#include "platform/far_memory.h"
#include "platform/interrupts.h"
#include "platform/ports.h"

namespace {

using parts::SongPoint;

constexpr uint16_t kRecordSegment = 0x9000;
constexpr uint64_t kRowTicks = machine::kPitHz * 12 / 100;  // 0.12 s
constexpr uint64_t kBiosTickPit = 65536;

// A stand-in for the launcher's relay on interrupt 8: the song walks a row every 0.12 s from
// `start` (or stands still), cues fire at their positions; the DAC is sampled on the way while
// mode 13h is on.
struct Relay {
  bool moving = true;
  SongPoint start{};
  uint64_t started_at = 0;
  std::vector<std::pair<SongPoint, int16_t>> cues;
  size_t next_cue = 0;
  platform::FarPtr previous = 0;
  // Samples: machine time and the total of all DAC levels; the most colours mode 13h showed.
  std::vector<std::pair<uint64_t, int>> dac_totals;
  size_t most_colours_seen = 0;
};
Relay relay;

void Poke(uint16_t offset, int16_t value) {
  platform::PokeWord(platform::MakeFar(kRecordSegment, offset), uint16_t(value));
}

platform::FarPtr RelayBody() {
  if (relay.moving) {
    uint64_t rows = (machine::Now() - relay.started_at) / kRowTicks;
    SongPoint p = parts::AdvanceRows(relay.start, uint32_t(rows));
    Poke(0, p.order);
    Poke(2, p.row);
    if (relay.next_cue < relay.cues.size() && parts::Reached(p, relay.cues[relay.next_cue].first))
      Poke(4, relay.cues[relay.next_cue++].second);
  }
  const machine::VgaState& vga = machine::Vga();
  int total = 0;
  for (const auto& entry : vga.dac)
    for (uint8_t level : entry) total += level;
  if (vga.mode == 0x13) relay.dac_totals.push_back({machine::Now(), total});
  if (vga.mode == 0x13) {
    std::set<uint8_t> colours(machine::Memory() + machine::kGraphicsMemory,
                              machine::Memory() + machine::kGraphicsMemory + 64000);
    relay.most_colours_seen = std::max(relay.most_colours_seen, colours.size());
  }
  return relay.previous;
}

class PartRun : public test_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    relay = Relay{};
  }
  void Launch(std::vector<std::string> words) {
    words_ = std::move(words);
    std::vector<const char*> argv = {""};
    for (const std::string& w : words_) argv.push_back(w.c_str());
    platform::host::SetArguments(int(argv.size()), argv.data());
  }
  void PlaceRecord(SongPoint song, int16_t cue) {
    Poke(0, song.order);
    Poke(2, song.row);
    Poke(4, cue);
  }
  void InstallRelay() {
    relay.previous = platform::GetVector(8);
    platform::SetVector(8, platform::MakeHandler(RelayBody));
  }
  // Runs the part and gives the machine time it took, in BIOS clock ticks.
  double RunPart(int number, const parts::Effect& effect) {
    uint64_t start = machine::Now();
    relay.started_at = start;
    parts::RunPart(number, effect);
    return double(machine::Now() - start) / kBiosTickPit;
  }

 private:
  std::vector<std::string> words_;
};

std::string RecordNumber() {
  return std::to_string(int32_t(uint32_t(kRecordSegment) << 16));
}

TEST_F(PartRun, OnItsOwnAPartRunsItsOwnLengthAndLeavesTextMode) {
  Launch({});
  InstallRelay();
  relay.moving = false;
  double ticks = RunPart(4, parts::kFire);
  EXPECT_NEAR(ticks, 68, 1.5);  // 31 rows of 0.12 s
  EXPECT_EQ(machine::Vga().mode, 3);
  EXPECT_GE(relay.most_colours_seen, 24u) << "the fire was on the screen";
}

platform::FarPtr SwallowTimer() {
  platform::Out8(0x20, 0x20);  // end of interrupt, and nothing for the BIOS clock
  return platform::kReturnFromInterrupt;
}

TEST_F(PartRun, WithoutTheBiosClockThePartTimesItselfOnRetraces) {
  Launch({});
  platform::SetVector(8, platform::MakeHandler(SwallowTimer));
  uint32_t ticks_before = machine::BiosTickCount();
  double ticks = RunPart(4, parts::kFire);
  EXPECT_EQ(machine::BiosTickCount(), ticks_before);
  // 68 ticks of own clock in retraces, after 8 frames of doubt.
  EXPECT_NEAR(ticks, 68 + 8 * 17045.0 / 65536, 1.0);
  EXPECT_EQ(machine::Vga().mode, 3);
}

TEST_F(PartRun, TheTokenWithoutAUsablePointerRunsOnTheOwnClock) {
  Launch({"CCWBTFMJJPI"});
  double ticks = RunPart(4, parts::kFire);
  EXPECT_NEAR(ticks, 68, 1.5);
  EXPECT_EQ(machine::Vga().mode, 3);
}

TEST_F(PartRun, EndsWhenTheSongReachesTheBoundaryAndFlashesOnItsCue) {
  // Part 2 starts with part 1's cue 30 in the record; cue 10 comes at position 2, row 1.
  Launch({"CCWBTFMJJPI", RecordNumber()});
  PlaceRecord({1, 48}, 30);
  relay.start = {1, 48};
  relay.cues = {{{2, 1}, 10}, {{2, 32}, 30}};
  InstallRelay();
  double ticks = RunPart(2, parts::kStarfield);
  // 48 rows to position 2, row 32, seen within a frame and an interrupt.
  EXPECT_NEAR(ticks, 48 * double(kRowTicks) / kBiosTickPit, 1.5);
  EXPECT_EQ(machine::Vga().mode, 3);

  uint64_t cue_time = relay.started_at + 17 * kRowTicks;
  int brightest_before = 0, brightest_after = 0;
  for (const auto& [when, total] : relay.dac_totals) {
    if (when < cue_time) brightest_before = std::max(brightest_before, total);
    if (when >= cue_time && when < cue_time + machine::kPitHz / 4)
      brightest_after = std::max(brightest_after, total);
  }
  EXPECT_GT(brightest_after, 30000) << "a white flash after cue 10";
  EXPECT_LT(brightest_before, 20000) << "no flash from the cue the part found at its start";
}

TEST_F(PartRun, ASilentSongFallsBackToTheOwnClock) {
  // No music: the record stands at order 0, row 64 from the start.
  Launch({"CCWBTFMJJPI", RecordNumber()});
  PlaceRecord({0, 64}, 0);
  InstallRelay();
  relay.moving = false;
  double ticks = RunPart(1, parts::kPlasma);
  EXPECT_NEAR(ticks, 103, 1.5);  // 47 rows of 0.12 s, counted from the part's start
  EXPECT_EQ(machine::Vga().mode, 3);
}

}  // namespace
