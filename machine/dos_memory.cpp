#include "machine/dos_memory.h"

#include "machine/bios_data.h"
#include "machine/machine.h"
#include "platform/dos_error_codes.h"

namespace machine {
namespace {

constexpr uint8_t kMiddle = 'M';
constexpr uint8_t kLast = 'Z';
constexpr uint16_t kFree = 0;

struct Mcb {
  uint16_t segment;  // of the MCB itself; the block starts one paragraph later
  uint32_t Linear() const { return uint32_t(segment) << 4; }
  uint8_t Signature() const { return MemByte(Linear()); }
  uint16_t Owner() const { return MemWord(Linear() + 1); }
  uint16_t Size() const { return MemWord(Linear() + 3); }
  bool Valid() const { return Signature() == kMiddle || Signature() == kLast; }
  bool IsLast() const { return Signature() == kLast; }
  Mcb Next() const { return Mcb{uint16_t(segment + 1 + Size())}; }
  void Set(uint8_t signature, uint16_t owner, uint16_t size) const {
    SetMemByte(Linear(), signature);
    SetMemWord(Linear() + 1, owner);
    SetMemWord(Linear() + 3, size);
    for (int i = 5; i < 16; ++i) SetMemByte(Linear() + i, 0);
  }
};

// Joins a free block with the free blocks that follow it, as DOS does while it searches.
bool MergeFollowingFree(Mcb m) {
  while (!m.IsLast()) {
    Mcb next = m.Next();
    if (!next.Valid()) return false;
    if (next.Owner() != kFree) break;
    m.Set(next.Signature(), kFree, uint16_t(m.Size() + 1 + next.Size()));
  }
  return true;
}

// Cuts block m to `paragraphs`, leaving the rest as a free block behind it.
void Split(Mcb m, uint16_t paragraphs) {
  if (m.Size() <= paragraphs) return;
  uint16_t rest = uint16_t(m.Size() - paragraphs - 1);
  uint8_t signature = m.Signature();
  Mcb tail{uint16_t(m.segment + 1 + paragraphs)};
  tail.Set(signature, kFree, rest);
  m.Set(kMiddle, m.Owner(), paragraphs);
}

Mcb FindBlock(uint16_t segment, bool& found) {
  found = false;
  for (Mcb m{kArenaFirstMcb}; m.Valid(); m = m.Next()) {
    if (uint16_t(m.segment + 1) == segment) {
      found = true;
      return m;
    }
    if (m.IsLast()) break;
  }
  return Mcb{0};
}

}  // namespace

uint16_t CurrentPsp() { return Self().psp_segment; }

void BootDosMemory() {
  Mcb{kArenaFirstMcb}.Set(kLast, kFree, uint16_t(kMemoryTop - kArenaFirstMcb - 1));
  uint16_t segment = 0;
  // The first program's own block: its PSP is the block's first paragraph and it owns itself.
  AllocateBlock(kFirstProgramParagraphs, 0xFFFF, segment);
  Mcb{uint16_t(segment - 1)}.Set(Mcb{uint16_t(segment - 1)}.Signature(), segment,
                                 kFirstProgramParagraphs);
  Self().psp_segment = segment;
}

uint16_t AllocateBlock(uint16_t paragraphs, uint16_t owner, uint16_t& segment) {
  uint16_t largest = 0;
  for (Mcb m{kArenaFirstMcb};; m = m.Next()) {
    if (!m.Valid()) return platform::kDosChainDestroyed;
    if (m.Owner() == kFree) {
      if (!MergeFollowingFree(m)) return platform::kDosChainDestroyed;
      if (m.Size() >= paragraphs) {
        Split(m, paragraphs);
        m.Set(m.Signature(), owner, paragraphs);
        segment = uint16_t(m.segment + 1);
        return 0;
      }
      if (m.Size() > largest) largest = m.Size();
    }
    if (m.IsLast()) break;
  }
  segment = largest;
  return platform::kDosNotEnoughMemory;
}

uint16_t ReleaseBlock(uint16_t segment) {
  bool found;
  Mcb m = FindBlock(segment, found);
  if (!found) {
    Mcb direct{uint16_t(segment - 1)};
    if (segment == 0 || !direct.Valid()) return platform::kDosBadBlock;
    m = direct;
  }
  m.Set(m.Signature(), kFree, m.Size());
  return 0;
}

uint16_t ResizeBlock(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  Mcb m{uint16_t(segment - 1)};
  if (segment == 0 || !m.Valid()) return platform::kDosBadBlock;
  if (paragraphs <= m.Size()) {
    Split(m, paragraphs);
    return 0;
  }
  // Grow into the free blocks that follow.
  uint32_t available = m.Size();
  if (!m.IsLast()) {
    Mcb next = m.Next();
    if (!next.Valid()) return platform::kDosChainDestroyed;
    if (next.Owner() == kFree) {
      if (!MergeFollowingFree(next)) return platform::kDosChainDestroyed;
      available += 1 + next.Size();
      if (available >= paragraphs) {
        m.Set(next.Signature(), m.Owner(), uint16_t(available));
        Split(m, paragraphs);
        return 0;
      }
    }
  }
  largest = uint16_t(available);
  return platform::kDosNotEnoughMemory;
}

void ReleaseBlocksOf(uint16_t owner) {
  for (Mcb m{kArenaFirstMcb}; m.Valid(); m = m.Next()) {
    if (m.Owner() == owner) m.Set(m.Signature(), kFree, m.Size());
    if (m.IsLast()) break;
  }
}

uint16_t LargestFreeBlock() {
  uint16_t largest = 0;
  for (Mcb m{kArenaFirstMcb}; m.Valid(); m = m.Next()) {
    if (m.Owner() == kFree) {
      MergeFollowingFree(m);
      if (m.Size() > largest) largest = m.Size();
    }
    if (m.IsLast()) break;
  }
  return largest;
}

}  // namespace machine
