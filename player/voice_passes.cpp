#include "player/voice_passes.h"

#include "player/gf1/card.h"
#include "player/module.h"
#include "player/song.h"
#include "player/tables/card_tables.h"
#include "player/timer.h"

namespace player {

namespace {

bool NeedsFade(const ChannelState& channel) {
  switch (channel.VoiceAction) {
    case kVoiceRestart:
      return true;
    case kVoiceSwitchSample:
      return channel.Sample != channel.PrevSample;
    default:
      return channel.StartOffset != 0;
  }
}

uint32_t SampleAddress(const ChannelState& channel, uint16_t offset) {
  return channel.SampleStart + offset;
}

void SetSampleLoop(const ChannelState& channel) {
  gf1::SetLoopEnd(SampleAddress(channel, channel.SampleEnd));
  gf1::SetLoopStart(SampleAddress(channel, channel.LoopStart));
}

// Where the running voice stands within its previous sample. A channel that never had a sample
// has no previous start to measure from: the new sample then starts from its beginning.
uint16_t PositionInPreviousSample(const ChannelState& channel) {
  if (channel.PrevSample == 0 || channel.PrevSample > kMaxSamples) return 0;
  uint16_t playing = gf1::ReadVoicePosition();
  return uint16_t(playing - uint16_t(SampleDramAddress[channel.PrevSample - 1]));
}

void RestartNote(ChannelState& channel) {
  gf1::StopVoice();
  gf1::GusDelay();
  gf1::SetVoicePosition(SampleAddress(channel, channel.StartOffset));
  gf1::GusDelay();
  if (channel.Sample != channel.PrevSample) {
    SetSampleLoop(channel);
    gf1::StopVoice();
  }
}

// The running voice moves to the new sample at the same distance from the sample's start, unless
// the row gave a sample offset.
void SwitchSample(ChannelState& channel) {
  if (channel.Sample == channel.PrevSample) return;
  uint16_t position = PositionInPreviousSample(channel);
  if (position >= channel.SampleEnd) position = channel.SampleEnd ? channel.SampleEnd - 1 : 0;
  if (channel.StartOffset == 0) channel.StartOffset = position;
  gf1::SetVoicePosition(SampleAddress(channel, channel.StartOffset));
  gf1::GusDelay();
  SetSampleLoop(channel);
  gf1::StartVoice(uint8_t(channel.VoiceMode));
  gf1::GusDelay();
}

void MoveToOffset(ChannelState& channel) {
  if (channel.StartOffset == 0) return;
  gf1::SetVoicePosition(SampleAddress(channel, channel.StartOffset));
  gf1::GusDelay();
}

void UpdateVolume(ChannelState& channel, int index) {
  if (channel.Volume != channel.PrevVolume) channel.OutVolume = channel.Volume;
  uint16_t target = channel.Volume;
  if (!(ChannelMask & (1u << index))) {
    target = 0;
    channel.OutVolume = 0;
  }
  uint16_t from = ChannelLevel(channel.PrevVolume);
  uint16_t to = ChannelLevel(target);
  if ((from >> 8) == (to >> 8)) {
    gf1::StopRamp();
    gf1::SetVoiceVolume(to);
  } else {
    gf1::RampVolume(from, to);
  }
}

}  // namespace

uint16_t ChannelLevel(uint16_t volume) {
  return tables::ScaledVolume(volume, VolumeScale);
}

void FadePass() {
  for (int i = 0; i < ChannelCount; ++i) {
    ChannelState& channel = Channels[i];
    gf1::SelectVoice(uint8_t(i));
    if (!NeedsFade(channel)) continue;
    uint16_t from = ChannelLevel(channel.PrevVolume);
    channel.PrevVolume = 0;
    gf1::RampVolume(from, tables::VolumeTable[0]);
  }
}

void VoicePass() {
  // SubTick holds the bit of the channel in hand and ends far past the pass numbers, so neither
  // pass runs again before the next tick.
  SubTick = 1;
  for (int i = 0; i < ChannelCount; ++i) {
    ChannelState& channel = Channels[i];
    gf1::SelectVoice(uint8_t(i));
    switch (channel.VoiceAction) {
      case kVoiceRestart:
        RestartNote(channel);
        break;
      case kVoiceSwitchSample:
        SwitchSample(channel);
        break;
      default:
        MoveToOffset(channel);
        break;
    }
    UpdateVolume(channel, i);
    gf1::SetVoiceFrequency(channel.Frequency);
    SubTick = uint16_t(SubTick * 2);
  }
  for (int i = 0; i < ChannelCount; ++i) {
    ChannelState& channel = Channels[i];
    gf1::SelectVoice(uint8_t(i));
    if (channel.VoiceAction == kVoiceRestart) {
      gf1::StartVoice(uint8_t(channel.VoiceMode));
      gf1::GusDelay();
    }
    channel.VoiceAction = kVoiceNothing;
    channel.StartOffset = 0;
  }
}

}  // namespace player
