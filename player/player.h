#pragma once
// The music player's outward face: what the launcher and other callers use.
#include <cstdint>

#include "platform/str.h"
#include "player/song.h"

namespace player {

// References into the player's state, filled once at start-up and never changed afterwards.
struct PlayerInfoRecord {
  uint16_t* Port;          // GusBase
  uint16_t* Error;         // PlayerError
  uint16_t* SongPosition;  // VolumeScale, OrderCounter, CurrentOrder, RowCounter, CurrentRow,
                           // ChannelMask, ChannelCount (kOrderCounterWord... in song.h)
  uint32_t* InterruptCount;
  uint16_t* ModuleDramEnd;  // low word, then the high byte in the next word's low byte
  uint32_t* DramTop;
  ChannelState* Channels;       // the ChannelState records
  const uint16_t* VolumeTable;  // 64 card volume words
  uint32_t* SampleDramAddress;  // 31 entries
  uint16_t* SampleLength;
  uint16_t* SampleVolume;
  uint16_t* SampleLoopStart;
  uint16_t* SampleLoopLength;
  uint32_t* FxDramAddress;  // 64 entries
  uint16_t* FxLength;
  uint16_t* FxVolume;
  uint16_t* FxLoopStart;
  uint16_t* FxLoopLength;
};

extern PlayerInfoRecord PlayerInfo;

extern uint16_t MixControl;   // the value last given to SetMixControl
extern bool ModuleLoaded;     // patterns in PatternBlock, samples in card memory
extern bool MusicPlaying;     // the timer handler is installed
extern uint16_t PlayerError;  // result of the last load: 0, 1 (no file) or 3 (no memory)

constexpr uint16_t kDefaultMixControl = 1;  // line in off, line out on

// Start-up step: fills PlayerInfo, puts the player's state to its start values and reads the
// default port from ULTRASND.
void StartPlayer();
void ReadUltrasndPort();

void ResetPlayer();
void LoadModule(const platform::Str& name);
void StartMusic();
void UnloadModule();
void SetMixControl(uint16_t value);

}  // namespace player
