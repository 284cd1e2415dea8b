#pragma once
// The sequencer's state: the song position block, the song variables and one playback record per
// channel. The ticks (rows.cpp, effects.cpp) write it; the voice passes carry it to the card.
#include <cstdint>

#include "platform/far_ptr.h"

namespace player {

constexpr int kMaxChannels = 8;
constexpr int kRowsPerPattern = 64;
constexpr int kCellBytes = 4;
constexpr uint16_t kMaxVolume = 63;  // a channel's volume: 0..63

// What the voice passes have to do for a channel after a tick.
constexpr uint16_t kVoiceNothing = 0;
constexpr uint16_t kVoiceSwitchSample = 1;  // a sample number without a restart
constexpr uint16_t kVoiceRestart = 2;

// One channel's playback record; channel i plays on card voice i. Field order and widths are the
// record's published layout.
struct ChannelState {
  uint32_t SampleStart;  // card address of the sample's first byte
  uint16_t Frequency;    // value for the frequency-control register
  uint16_t Volume;       // 0..kMaxVolume
  uint16_t PrevVolume;   // Volume at the start of the tick: where the volume ramp starts
  uint16_t FinetuneRow;  // the sample's finetune row times 72: byte offset of its periods
  uint16_t LoopStart;    // bytes from SampleStart
  uint16_t LoopLength;
  uint16_t SampleEnd;  // bytes from SampleStart where play ends or loops back
  uint16_t Period;     // 0 after a note cut
  uint8_t EffectNumber;
  uint8_t EffectParam;
  uint8_t VibratoPos;
  uint8_t VibratoPosHigh;  // always 0
  uint8_t VibratoDepth;
  uint8_t VibratoSpeed;  // speed times 16
  uint16_t NotePeriod;   // the last note at the sample's finetune: tone portamento's target
  uint8_t PortaSpeed;
  uint8_t PortaSpeedHigh;  // always 0
  uint16_t TickInRow;
  uint16_t Sample;  // 1..31, 0 before the first
  uint16_t PrevSample;
  uint16_t ArpPeriods[3];  // base note, base + x, base + y
  uint16_t ArpStep;        // 0, 2 or 4: byte offset into ArpPeriods
  uint16_t VoiceAction;
  uint16_t VoiceMode;    // voice control value that starts the voice: gf1::kPlayOnce or kPlayLooped
  uint16_t StartOffset;  // pending play position from SampleStart; 0 none
  uint16_t OutVolume;    // the volume last set, 0 while muted; for readers outside the player
};

extern ChannelState Channels[kMaxChannels];

// The song position block, published as one run of 16-bit words; outside readers address the
// words by their place in it.
enum SongPositionWord {
  kVolumeScaleWord,
  kOrderCounterWord,
  kCurrentOrderWord,
  kRowCounterWord,
  kCurrentRowWord,
  kChannelMaskWord,
  kChannelCountWord,
  kSongPositionWords
};
extern uint16_t SongPosition[kSongPositionWords];
inline uint16_t& VolumeScale = SongPosition[kVolumeScaleWord];    // 64, 48 or 32
inline uint16_t& OrderCounter = SongPosition[kOrderCounterWord];  // next order entry to start
inline uint16_t& CurrentOrder = SongPosition[kCurrentOrderWord];  // from 1
inline uint16_t& RowCounter = SongPosition[kRowCounterWord];      // next row; 64+: new pattern
inline uint16_t& CurrentRow = SongPosition[kCurrentRowWord];      // from 0
inline uint16_t& ChannelMask = SongPosition[kChannelMaskWord];    // bit i: channel i is heard
inline uint16_t& ChannelCount = SongPosition[kChannelCountWord];  // 4, 6 or 8

constexpr uint16_t kAllChannelsHeard = 0x00FF;

extern uint16_t Speed;               // ticks per row, 1..31
extern uint16_t SpeedCountdown;      // ticks left before the next row tick
extern uint16_t BreakRow;            // row at which the next pattern starts
extern platform::FarPtr RowPointer;  // the next row to fetch, in PatternBlock

// Song variables to their values before the first row of a module.
void ResetSongPosition();
// Puts every record and song variable to its start-up value.
void StartSong();

// The two kinds of tick. Neither touches the card.
void RowTick();
void EffectTick();

}  // namespace player
