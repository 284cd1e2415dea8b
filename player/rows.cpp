#include "platform/far_memory.h"
#include "player/effects.h"
#include "player/gf1/card.h"
#include "player/module.h"
#include "player/song.h"
#include "player/tables/card_tables.h"
#include "player/tables/pitch_tables.h"

namespace player {

ChannelState Channels[kMaxChannels];
uint16_t SongPosition[kSongPositionWords] = {64, 0, 0, kRowsPerPattern, 0, kAllChannelsHeard, 4};
uint16_t Speed = 6;
uint16_t SpeedCountdown = 1;
uint16_t BreakRow = 0;
platform::FarPtr RowPointer = 0;

namespace {

constexpr uint16_t kStartSpeed = 6;
constexpr uint8_t kRestartLimit = 120;  // restart bytes from here on restart at order 0

// One cell of the pattern data, decoded.
struct Note {
  uint16_t sample;  // 0: none given
  uint16_t period;  // 0: no note
  uint8_t effect;
  uint8_t param;
};

Note DecodeCell(const uint8_t* cell) {
  return Note{uint16_t((cell[0] & 0xF0) + (cell[2] >> 4)),
              uint16_t(((cell[0] << 8) | cell[1]) & 0x0FFF), uint8_t(cell[2] & 0x0F), cell[3]};
}

void StartPattern() {
  if (OrderCounter >= SongLength)
    OrderCounter = RestartPosition < kRestartLimit ? RestartPosition : 0;
  CurrentOrder = uint16_t(OrderCounter + 1);
  // OrderCounter is below SongLength (at most 128) or a restart below 120 here.
  RowPointer = platform::FarAdvance(PatternStart(OrderTable[OrderCounter]),
                                    uint32_t(BreakRow) * ChannelCount * kCellBytes);
  RowCounter = BreakRow;
  BreakRow = 0;
  ++OrderCounter;
}

// Sample numbers above 31 name no sample of the table: the cell counts as giving none.
void TakeSample(ChannelState& channel, uint16_t sample) {
  int i = sample - 1;
  channel.PrevSample = channel.Sample;
  channel.Sample = sample;
  channel.Volume = SampleVolume[i] < kMaxVolume ? SampleVolume[i] : kMaxVolume;
  channel.VoiceAction = kVoiceSwitchSample;
  channel.SampleStart = SampleDramAddress[i];
  channel.FinetuneRow =
      uint16_t(tables::FinetuneRowOfSample(SampleFinetune[i]) * tables::kFinetuneRowBytes);
  channel.VoiceMode = gf1::kPlayOnce;
  channel.SampleEnd = SampleLength[i];
  channel.LoopStart = SampleLoopStart[i];
  channel.LoopLength = SampleLoopLength[i];
  if (channel.LoopLength > 2) {
    channel.VoiceMode = gf1::kPlayLooped;
    if (uint16_t(channel.LoopStart + channel.LoopLength) <= channel.SampleEnd)
      channel.SampleEnd = uint16_t(channel.LoopStart + channel.LoopLength);
  }
}

bool IsNoteDelay(uint8_t effect, uint8_t param) {
  return effect == kExtended && (param >> 4) == kNoteDelay;
}
bool IsNoteCutOrDelay(uint8_t effect, uint8_t param) {
  return effect == kExtended && ((param >> 4) == kNoteCut || (param >> 4) == kNoteDelay);
}

// The cell's period is read as a note through finetune row 0 and played at the sample's finetune.
void TakeNote(ChannelState& channel, int index, const Note& note) {
  int row = tables::FinetuneRowAtOffset(channel.FinetuneRow);
  channel.NotePeriod = tables::PeriodTable[row][tables::NoteOfPeriod(note.period)];
  if (note.effect == kTonePortamento || note.effect == kTonePortaVolumeSlide) {
    // Only the new target of the slide; the voice runs on.
    if (ChannelMask & (1u << index)) channel.OutVolume = channel.Volume;
  } else if (IsNoteDelay(note.effect, note.param)) {
    channel.VoiceAction = kVoiceNothing;
  } else {
    channel.VoiceAction = kVoiceRestart;
    channel.VibratoPos = 0;
    channel.Period = channel.NotePeriod;
    channel.Frequency = tables::FrequencyOf(channel.Period);
  }
}

void PlayCell(ChannelState& channel, int index, const Note& note) {
  channel.PrevVolume = channel.Volume;
  if (note.sample != 0 && note.sample <= kMaxSamples) TakeSample(channel, note.sample);
  if (note.period != 0) TakeNote(channel, index, note);
  channel.ArpStep = 0;
  channel.EffectNumber = note.effect;
  channel.EffectParam = note.param;
  // Effects from 7 on play the plain period; those below keep what the last effect left.
  if (note.effect >= kFirstFrequencyResettingEffect && !IsNoteCutOrDelay(note.effect, note.param))
    channel.Frequency = tables::FrequencyOf(channel.Period);
  RunTickZeroAction(channel);
  channel.TickInRow = 0;
}

}  // namespace

platform::FarPtr PatternStart(uint8_t pattern) {
  return platform::FarAdvance(PatternBlock,
                              uint32_t(pattern) * kRowsPerPattern * ChannelCount * kCellBytes);
}

void ResetSongPosition() {
  RowCounter = kRowsPerPattern;
  OrderCounter = 0;
  Speed = kStartSpeed;
  SpeedCountdown = 1;  // the first tick is a row tick
  BreakRow = 0;
}

void StartSong() {
  for (ChannelState& channel : Channels) channel = ChannelState{};
  for (uint16_t& word : SongPosition) word = 0;
  VolumeScale = 64;
  ChannelCount = 4;
  ChannelMask = kAllChannelsHeard;
  RowPointer = 0;
  ResetSongPosition();
}

void RowTick() {
  SpeedCountdown = Speed;
  if (RowCounter >= kRowsPerPattern) StartPattern();
  CurrentRow = RowCounter;
  uint8_t cells[kMaxChannels * kCellBytes];
  int channels = ChannelCount <= kMaxChannels ? ChannelCount : kMaxChannels;
  platform::CopyFromFar(cells, RowPointer, uint16_t(channels * kCellBytes));
  for (int i = 0; i < channels; ++i) PlayCell(Channels[i], i, DecodeCell(cells + i * kCellBytes));
  ++RowCounter;
  RowPointer = platform::FarAdvance(RowPointer, uint32_t(channels) * kCellBytes);
}

void EffectTick() {
  for (int i = 0; i < ChannelCount && i < kMaxChannels; ++i) {
    ChannelState& channel = Channels[i];
    channel.PrevVolume = channel.Volume;
    ++channel.TickInRow;
    channel.ArpStep = uint16_t(channel.ArpStep + 2 == 6 ? 0 : channel.ArpStep + 2);
    if (channel.EffectNumber == 0 && channel.EffectParam == 0) continue;
    RunPerTickAction(channel);
  }
}

}  // namespace player
