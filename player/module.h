#pragma once
// The loaded module: order table and sample table in the player, pattern data in a DOS block,
// sample data in card memory. Each load overwrites it.
#include <cstdint>

#include "platform/far_ptr.h"

namespace player {

constexpr int kMaxSamples = 31;
constexpr int kOrderEntries = 128;

// Results of a load (also kept in PlayerError).
constexpr uint16_t kLoadOk = 0;
constexpr uint16_t kLoadNoFile = 1;
constexpr uint16_t kLoadNoMemory = 3;

extern uint8_t SongLength;       // order entries played, at most kOrderEntries
extern uint8_t RestartPosition;  // order entry at which the song restarts
extern uint8_t OrderTable[kOrderEntries];
extern uint8_t FullSampleSet;  // 1: 31 samples (a tag matched), 0: the old 15-sample form
extern platform::FarPtr PatternBlock;
extern uint16_t PatternCount;  // patterns held in PatternBlock

// The sample table; entry i is sample number i + 1.
extern uint32_t SampleDramAddress[kMaxSamples];  // low word, high byte, then a zero byte
extern uint16_t SampleLength[kMaxSamples];       // bytes
extern uint16_t SampleVolume[kMaxSamples];
extern uint16_t SampleFinetune[kMaxSamples];    // the file's byte, unchanged
extern uint16_t SampleLoopStart[kMaxSamples];   // bytes
extern uint16_t SampleLoopLength[kMaxSamples];  // bytes

// First card-memory byte after the module's samples: low word, then the high byte in the low
// byte of the next word.
extern uint16_t ModuleDramEnd[2];
// Card-memory address at which the module's samples begin; moved only by the effect samples.
extern uint32_t DramTop;

// The card address of ModuleDramEnd as one number.
inline uint32_t ModuleDramEndAddress() {
  return ModuleDramEnd[0] | uint32_t(ModuleDramEnd[1] & 0xFF) << 16;
}

// Loads the module at the zero-terminated DOS `path`; returns the result, also left in
// PlayerError.
uint16_t LoadModuleFile(const char* path);

// Pattern data of pattern p: where its first cell lies in PatternBlock.
platform::FarPtr PatternStart(uint8_t pattern);

}  // namespace player
