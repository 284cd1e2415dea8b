#pragma once
// Fault tests: the launcher run in-process (as the launcher tests do) or as a real program on the
// test's own virtual PC, with faults injected, and checks that nothing of the run is left behind:
// interrupt 8 and the timer rate as found, the interrupt controller free, the BIOS clock ticking,
// the DOS memory chain intact with no block lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../launcher/spine_test_support.h"
#include "launcher/launcher.h"
#include "machine/bios_data.h"
#include "machine/cpu.h"
#include "machine/dos_memory.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/timer.h"
#include "platform/interrupts.h"
#include "tools/modfile/mod_writer.h"

namespace faults {

namespace fs = spine_test::fs;

// One block of the DOS memory chain.
struct DosBlock {
  uint16_t segment;  // of the block (its MCB is one paragraph below)
  uint16_t owner;    // 0: free
  uint16_t size;     // paragraphs
  friend bool operator==(const DosBlock&, const DosBlock&) = default;
};

// The blocks in use, walking the chain from its first MCB; fails the test when the chain is broken
// or does not end at the top of conventional memory.
inline std::vector<DosBlock> UsedDosBlocks() {
  std::vector<DosBlock> used;
  uint16_t mcb = machine::kArenaFirstMcb;
  for (;;) {
    uint8_t signature = machine::MemByte(uint32_t(mcb) << 4);
    uint16_t owner = machine::MemWord((uint32_t(mcb) << 4) + 1);
    uint16_t size = machine::MemWord((uint32_t(mcb) << 4) + 3);
    if (signature != 'M' && signature != 'Z') {
      ADD_FAILURE() << "the DOS memory chain is broken at " << std::hex << mcb;
      return used;
    }
    if (owner != 0) used.push_back(DosBlock{uint16_t(mcb + 1), owner, size});
    uint32_t next = uint32_t(mcb) + 1 + size;
    if (signature == 'Z') {
      EXPECT_EQ(next, machine::kMemoryTop) << "the DOS memory chain ends elsewhere";
      return used;
    }
    mcb = uint16_t(next);
  }
}

// What a run must leave as it found it.
struct MachineAsFound {
  platform::FarPtr clock_vector;
  std::vector<DosBlock> blocks;

  static MachineAsFound Take() { return MachineAsFound{platform::GetVector(8), UsedDosBlocks()}; }

  // `kept`: blocks the run may leave (the launcher's record, which lives until its process ends).
  void Expect(const std::vector<DosBlock>& kept = {}) const {
    EXPECT_EQ(platform::GetVector(8), clock_vector) << "interrupt 8 was not given back";
    EXPECT_EQ(machine::TimerDivisor(), 65536u) << "the timer was left at another rate";
    EXPECT_EQ(machine::State().irq0_in_service, 0) << "a timer interrupt was never acknowledged";
    EXPECT_TRUE(machine::InterruptsEnabled());
    std::vector<DosBlock> expected = blocks;
    expected.insert(expected.end(), kept.begin(), kept.end());
    std::vector<DosBlock> now = UsedDosBlocks();
    std::sort(expected.begin(), expected.end(),
              [](auto& a, auto& b) { return a.segment < b.segment; });
    EXPECT_EQ(now, expected) << "DOS memory blocks differ from those expected";
    // The BIOS clock is back on interrupt 8 at its own rate: one tick per interrupt.
    uint32_t ticks = machine::BiosTickCount();
    machine::RunTimerInterrupts(5);
    EXPECT_EQ(machine::BiosTickCount(), ticks + 5) << "the BIOS clock does not tick";
  }
};

// A small module that plays audibly from its first row: one pattern (or `patterns`, the others
// empty), four channels, one looped sample.
inline std::vector<uint8_t> SmallModule(int patterns = 1) {
  modfile::Module mod;
  mod.samples[0] = {.name = "square",
                    .data = std::vector<int8_t>(64, 100),
                    .volume = 48,
                    .loop_start = 0,
                    .loop_length = 64};
  modfile::Pattern& pattern = mod.patterns.emplace_back();
  for (int row = 0; row < modfile::kRowsPerPattern; row += 4)
    pattern.Set(row, row / 4 % 4, "C-2 01 000");
  mod.orders = {0};
  if (patterns > 1) {  // named beyond the song's end, so they are loaded but never played
    mod.orders.resize(modfile::kRowsPerPattern * 2, 0);
    mod.orders.back() = uint8_t(patterns - 1);
    mod.song_length = 1;
  }
  return modfile::WriteMod(mod);
}

// Paragraphs of the pattern block of a four-channel module with `patterns` patterns.
constexpr uint16_t PatternParagraphs(int patterns) {
  return uint16_t(patterns * 64 * 4 * 4 / 16);
}
constexpr uint16_t kSampleBufferParagraphs = 4096;  // the loader's 64 KiB for one sample

// A line of a stand-in part's report, by key.
inline std::string ReportValue(const std::string& line, const std::string& key) {
  std::istringstream words(line);
  std::string word;
  while (words >> word)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return "";
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FaultTest : public spine_test::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    log_ = C() / "log.txt";
    setenv("STANDIN_LOG", log_.c_str(), 1);
    // Time for a few interrupts at the BIOS clock's rate while each stand-in runs (a run without
    // music leaves the timer there).
    setenv("STANDIN_SPEND_READS", "140000", 1);
    unsetenv("ULTRASND");
  }

  void PutModule(const std::vector<uint8_t>& bytes) {
    spine_test::WriteFile(C() / "rua-tem.mod", std::string(bytes.begin(), bytes.end()));
  }
  void PutStandIns(std::initializer_list<int> parts) {
    for (int n : parts)
      spine_test::CopyProgram(spine_test::TestProgram("standin_part"),
                              C() / (std::to_string(n) + ".exe"));
  }
  // Takes DOS memory from the start of the free area so that exactly `paragraphs` stay free, in
  // one block.
  void LeaveFree(uint16_t paragraphs) {
    uint16_t filler = 0;
    ASSERT_EQ(machine::AllocateBlock(uint16_t(machine::LargestFreeBlock() - paragraphs - 1),
                                     machine::CurrentPsp(), filler),
              0);
    ASSERT_EQ(machine::LargestFreeBlock(), paragraphs);
  }

  int RunInProcess(std::initializer_list<uint16_t> keys) {
    return spine_test::RunLauncherInProcess(keys);
  }

  std::vector<std::string> PartReports() const { return Lines(spine_test::ReadFile(log_)); }

  fs::path log_;
};

}  // namespace faults
