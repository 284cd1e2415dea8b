#pragma once
// DOS memory: blocks of 16-byte paragraphs under a chain of memory control blocks (MCBs) between
// the end of DOS and the video memory at A000h, with DOS's error codes.
#include <cstdint>

namespace machine {

constexpr uint16_t kArenaFirstMcb = 0x0800;
constexpr uint16_t kMemoryTop = 0xA000;
// The block a program holds: PSP and memory image. The first program of a run gets the launcher's
// size (a memory image of 32 KiB plus 59,328 bytes of data, stack and heap), children 64 KiB.
constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kFirstProgramParagraphs = kPspParagraphs + 0x800 + (59328 + 15) / 16;
constexpr uint16_t kChildProgramParagraphs = kPspParagraphs + 0x1000;

void BootDosMemory();
uint16_t CurrentPsp();

// Return the DOS error code: 0, or kDosChainDestroyed, kDosNotEnoughMemory or kDosBadBlock
// (platform/dos_error_codes.h). On kDosNotEnoughMemory `segment` / `largest` give the largest
// block that could have been had.
uint16_t AllocateBlock(uint16_t paragraphs, uint16_t owner, uint16_t& segment);
uint16_t ReleaseBlock(uint16_t segment);
uint16_t ResizeBlock(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
// What DOS does when a program ends: every block it owns goes back.
void ReleaseBlocksOf(uint16_t owner);
uint16_t LargestFreeBlock();

}  // namespace machine
