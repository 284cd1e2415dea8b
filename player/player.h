#pragma once
// The music player's outward face: what the launcher and other callers use.
#include <cstdint>

#include "platform/str.h"

namespace player {

// References into the player's state, filled once at start-up and never changed afterwards.
struct PlayerInfoRecord {
  uint16_t* Port;              // GusBase
  uint16_t* Error;             // PlayerError
  uint16_t* SongPosition;      // VolumeScale, OrderCounter, CurrentOrder, RowCounter, CurrentRow,
                               // ChannelMask, ChannelCount
  uint32_t* InterruptCount;
  uint16_t* ModuleDramEnd;     // low word, then the high byte in the next word's low byte
  uint32_t* DramTop;
  void* Channels;              // the ChannelState records
  uint16_t* VolumeTable;       // 64 card volume words
  uint32_t* SampleDramAddress; // 31 entries
  uint16_t* SampleLength;
  uint16_t* SampleVolume;
  uint16_t* SampleLoopStart;
  uint16_t* SampleLoopLength;
  uint32_t* FxDramAddress;     // 64 entries
  uint16_t* FxLength;
  uint16_t* FxVolume;
  uint16_t* FxLoopStart;
  uint16_t* FxLoopLength;
};

extern PlayerInfoRecord PlayerInfo;

// Indices of the words behind PlayerInfo.SongPosition.
constexpr int kOrderCounterWord = 1;
constexpr int kRowCounterWord = 3;

void StartPlayer();  // start-up step: fills PlayerInfo, reads the default port from ULTRASND
void ResetPlayer();
void LoadModule(const platform::Str& name);
void StartMusic();
void UnloadModule();
void SetMixControl(uint16_t value);

}  // namespace player
