#include "machine/dos_memory.h"

#include <gtest/gtest.h>

#include "../host_test_support.h"
#include "machine/bios_data.h"
#include "platform/dos.h"

namespace {

using DosMemoryTest = test_support::MachineTest;

TEST_F(DosMemoryTest, AllocateReleaseAndReuse) {
  uint16_t a, b, c;
  ASSERT_EQ(platform::DosAllocate(10, a), 0);
  ASSERT_EQ(platform::DosAllocate(20, b), 0);
  EXPECT_EQ(b, a + 11);  // 10 paragraphs and the next MCB
  ASSERT_EQ(platform::DosRelease(a), 0);
  ASSERT_EQ(platform::DosAllocate(5, c), 0);
  EXPECT_EQ(c, a);  // first fit
}

TEST_F(DosMemoryTest, NotEnoughMemoryReportsTheLargestBlock) {
  uint16_t largest_before = machine::LargestFreeBlock();
  uint16_t segment;
  EXPECT_EQ(platform::DosAllocate(0xFFFF, segment), 8);
  EXPECT_EQ(segment, largest_before);
}

TEST_F(DosMemoryTest, ReleasedNeighboursMergeIntoOneBlock) {
  uint16_t a, b, rest;
  uint16_t all = machine::LargestFreeBlock();
  ASSERT_EQ(platform::DosAllocate(100, a), 0);
  ASSERT_EQ(platform::DosAllocate(100, b), 0);
  ASSERT_EQ(platform::DosRelease(a), 0);
  ASSERT_EQ(platform::DosRelease(b), 0);
  EXPECT_EQ(platform::DosAllocate(all, rest), 0);
  EXPECT_EQ(rest, a);
}

TEST_F(DosMemoryTest, ResizeGrowsShrinksAndRefuses) {
  uint16_t a, b, largest;
  ASSERT_EQ(platform::DosAllocate(10, a), 0);
  ASSERT_EQ(platform::DosAllocate(10, b), 0);
  EXPECT_EQ(platform::DosResize(a, 20, largest), 8);
  EXPECT_EQ(largest, 10);
  EXPECT_EQ(platform::DosResize(a, 4, largest), 0);
  EXPECT_EQ(platform::DosResize(a, 10, largest), 0);  // back into the space it gave up
  ASSERT_EQ(platform::DosRelease(b), 0);
  EXPECT_EQ(platform::DosResize(a, 200, largest), 0);  // into the released neighbour
}

TEST_F(DosMemoryTest, BadBlockAndDestroyedChain) {
  uint16_t a, segment, largest;
  ASSERT_EQ(platform::DosAllocate(10, a), 0);
  EXPECT_EQ(platform::DosRelease(uint16_t(a + 3)), 9);
  EXPECT_EQ(platform::DosResize(uint16_t(a + 3), 1, largest), 9);
  machine::SetMemByte(uint32_t(a - 1) * 16, 'X');  // overwrite the block's MCB
  EXPECT_EQ(platform::DosAllocate(0xFFFF, segment), 7);
}

TEST_F(DosMemoryTest, EndingProgramGivesBackItsBlocks) {
  uint16_t a, b;
  uint16_t all = machine::LargestFreeBlock();
  ASSERT_EQ(machine::AllocateBlock(50, 0x1234, a), 0);
  ASSERT_EQ(machine::AllocateBlock(50, 0x1234, b), 0);
  machine::ReleaseBlocksOf(0x1234);
  EXPECT_EQ(machine::LargestFreeBlock(), all);
}

}  // namespace
