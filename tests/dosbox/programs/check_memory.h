// DOSTEST checks: DOS memory and far memory.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

void CheckMemory() {
  FarPtr block = util::AllocMem(6);
  CheckEqual(platform::FarOffset(block), 0, "AllocMem offset");
  // The block's memory control block, one paragraph below it, says 1 paragraph and us as owner.
  FarPtr mcb = MakeFar(uint16_t(platform::FarSegment(block) - 1), 0);
  CheckEqual(platform::PeekWord(platform::FarAdvance(mcb, 3)), 1, "AllocMem(6) paragraphs");
  CheckEqual(platform::PeekWord(platform::FarAdvance(mcb, 1)), platform::dos::OwnSegment(),
             "AllocMem owner");

  platform::PokeWord(block, 0x1234);
  platform::PokeByte(platform::FarAdvance(block, 2), 0x56);
  CheckEqual(platform::PeekWord(block), 0x1234, "PokeWord/PeekWord");
  CheckEqual(platform::PeekByte(platform::FarAdvance(block, 1)), 0x12, "word is little-endian");
  CheckEqual(platform::PeekByte(platform::FarAdvance(block, 2)), 0x56, "PokeByte/PeekByte");
  CheckEqual(platform::DosRelease(platform::FarSegment(block)), 0, "DosRelease");

  // A refused request: error 8 and the largest block there is; that one can then be had.
  uint16_t largest = 0;
  CheckEqual(platform::DosAllocate(0xFFFF, largest), platform::kDosNotEnoughMemory,
             "DosAllocate(FFFFh)");
  Info(Str("largest free block after start-up: ") + util::IntToStr(int32_t(largest) * 16) +
       " bytes");
  Check(largest > 0x1000, "more than 64 KiB free beside this program");
  uint16_t big = 0;
  CheckEqual(platform::DosAllocate(largest, big), 0, "DosAllocate(largest)");
  // Far blocks beyond 64 KiB of the segment: fill, copy in, copy out.
  FarPtr far = MakeFar(big, 0);
  platform::FillFar(far, 0x3C, 40000);
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(i * 7);
  FarPtr far_end = platform::FarAdvance(far, 70000);
  platform::CopyToFar(far_end, bytes, 16);
  uint8_t back[16] = {};
  platform::CopyFromFar(back, far_end, 16);
  bool same = true;
  for (int i = 0; i < 16; ++i) same = same && back[i] == bytes[i];
  Check(same, "CopyToFar/CopyFromFar 70000 bytes into a block");
  CheckEqual(platform::PeekByte(platform::FarAdvance(far, 39999)), 0x3C, "FillFar last byte");
  CheckEqual(platform::PeekByte(platform::FarAdvance(far, 40000)) == 0x3C ? 1 : 0, 0,
             "FillFar stops");
  uint16_t more = 0;
  CheckEqual(platform::DosResize(big, 0x100, more), 0, "DosResize smaller");
  CheckEqual(platform::DosResize(big, 0xFFFF, more), platform::kDosNotEnoughMemory,
             "DosResize too large");
  CheckEqual(platform::DosRelease(big), 0, "DosRelease big");
  CheckEqual(platform::DosRelease(uint16_t(big + 1)), platform::kDosBadBlock,
             "DosRelease of no block");

  // What DOS keeps for this program: its own block (the MCB below the PSP).
  uint16_t own = platform::PeekWord(MakeFar(uint16_t(platform::dos::OwnSegment() - 1), 3));
  Info(Str("own memory block: ") + util::IntToStr(int32_t(own) * 16) + " bytes");
}

}  // namespace
