#include "util/dos_memory.h"

#include <gtest/gtest.h>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "machine/dos_memory.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

using test_support::MachineTest;
using AllocMemTest = MachineTest;

uint16_t BlockParagraphs(platform::FarPtr p) {
  return machine::MemWord((uint32_t(platform::FarSegment(p)) - 1) * 16 + 3);
}

TEST_F(AllocMemTest, RoundsUpToWholeParagraphsAtOffsetZero) {
  struct {
    int32_t bytes;
    uint16_t paragraphs;
  } cases[] = {{6, 1}, {16, 1}, {17, 2}, {65536, 4096}};
  for (auto c : cases) {
    platform::FarPtr p = util::AllocMem(c.bytes);
    EXPECT_EQ(platform::FarOffset(p), 0);
    EXPECT_EQ(BlockParagraphs(p), c.paragraphs) << c.bytes;
  }
}

TEST_F(AllocMemTest, BlocksLieBehindTheProgramsOwnMemory) {
  platform::FarPtr p = util::AllocMem(6);
  EXPECT_GE(platform::FarSegment(p), machine::CurrentPsp() + machine::kFirstProgramParagraphs);
  EXPECT_LT(platform::FarSegment(p), 0xA000);
}

TEST_F(AllocMemTest, ExhaustedArenaEndsWithTheDosMessage) {
  uint16_t segment;
  ASSERT_EQ(platform::DosAllocate(machine::LargestFreeBlock(), segment), 0);
  try {
    util::AllocMem(6);
    FAIL() << "AllocMem returned";
  } catch (const platform::host::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  bool found = false;
  for (int row = 0; row < 25; ++row)
    if (test_support::ScreenRow(row).find("Dos : Insufficient memory(ALLOCMEM,08h).") !=
        std::string::npos)
      found = true;
  EXPECT_TRUE(found);
}

// DOS walks its chain of memory control blocks to allocate; a block whose signature is neither
// 'M' nor 'Z' makes it refuse with error 7, which AllocMem reports as fatally as error 8.
TEST_F(AllocMemTest, ADamagedMemoryChainEndsWithError7AndItsText) {
  uint16_t segment;
  ASSERT_EQ(platform::DosAllocate(1, segment), 0);
  machine::SetMemByte((uint32_t(segment) - 1) * 16, 'X');
  try {
    util::AllocMem(6);
    FAIL() << "AllocMem returned";
  } catch (const platform::host::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  EXPECT_EQ(platform::PendingDosError(), 7);
  bool found = false;
  for (int row = 0; row < 25; ++row)
    if (test_support::ScreenRow(row).find("Dos : Memory control blocks destroyed(ALLOCMEM,07h).") !=
        std::string::npos)
      found = true;
  EXPECT_TRUE(found);
}

TEST_F(AllocMemTest, LargestPossibleRequestAsksForAllParagraphs) {
  // 1,048,560 bytes are 65,535 paragraphs, more than conventional memory: refused with code 8.
  EXPECT_THROW(util::AllocMem(1048560), platform::host::ProgramEnded);
  EXPECT_EQ(platform::PendingDosError(), 8);
}

}  // namespace
