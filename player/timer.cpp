#include "player/timer.h"

#include "platform/interrupts.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "player/gf1/card.h"
#include "player/song.h"
#include "player/voice_passes.h"

namespace player {

platform::FarPtr OldTimerVector = 0;
uint16_t ChainCountdown = kChainInterval;
uint32_t InterruptCount = 0;
uint32_t TempoIncrement = TempoIncrementFor(kStartTicksPerSecond);
uint32_t TempoAccumulator = 0;
uint16_t SubTick = 0;
uint32_t LateInterrupts = 0;

namespace {

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
// At the start, SubTick stands where neither voice pass can run before the first tick.
constexpr uint16_t kFirstSubTick = 20;

// Set while an interrupt's tick work runs with interrupts enabled.
volatile bool tick_work_running = false;

platform::FarPtr CountDownToChain() {
  if (--ChainCountdown == 0) {
    ChainCountdown = kChainInterval;
    return OldTimerVector;  // the previous handler returns from the interrupt in our place
  }
  return platform::kReturnFromInterrupt;
}

}  // namespace

void InstallPlayerTimer() {
  platform::DisableInterrupts();
  ChainCountdown = kChainInterval;
  for (int i = 0; i < ChannelCount && i < kMaxChannels; ++i) {
    Channels[i].Frequency = 0;
    Channels[i].Volume = 0;
  }
  OldTimerVector = platform::GetVector(platform::kTimerInterrupt);
  platform::SetVector(platform::kTimerInterrupt, platform::MakeHandler(PlayerTimerHandler));
  platform::SetTimerDivisor(platform::kPitDivisor1000Hz);
  TempoIncrement = TempoIncrementFor(kStartTicksPerSecond);
  TempoAccumulator = 0;
  SubTick = kFirstSubTick;
  InterruptCount = 0;
  LateInterrupts = 0;
  tick_work_running = false;
  platform::EnableInterrupts();
}

void RemovePlayerTimer() {
  platform::DisableInterrupts();
  platform::SetTimerDivisor(platform::kPitDivisorBios);
  platform::SetVector(platform::kTimerInterrupt, OldTimerVector);
  platform::EnableInterrupts();
  for (int voice = ChannelCount - 1; voice >= 0; --voice) {
    gf1::SelectVoice(uint8_t(voice));
    gf1::StopVoice();
    gf1::StopRamp();
  }
}

// Acknowledges at once and lets other interrupts in: the music's work may take a good part of
// the millisecond, and the system clock must not wait for it. A late interrupt skips the song's
// clock rather than catching up: on a machine that is too slow a backlog would only grow, and
// ticks run back to back would squeeze the fade before each voice pass; the song slows evenly.
platform::FarPtr PlayerTimerHandler() {
  platform::Out8(kPicCommandPort, kEndOfInterrupt);
  ++InterruptCount;
  if (tick_work_running) {
    ++LateInterrupts;
    return CountDownToChain();
  }
  tick_work_running = true;
  platform::EnableInterrupts();
  ++SubTick;
  uint32_t before = TempoAccumulator;
  TempoAccumulator += TempoIncrement;
  if (TempoAccumulator < before) {  // carried out of bit 31: a tick
    SubTick = 0;
    if (--SpeedCountdown == 0) {
      RowTick();
    } else {
      EffectTick();
    }
  } else if (SubTick == kFadePassSubTick) {
    FadePass();
  } else if (SubTick == kVoicePassSubTick) {
    VoicePass();
  }
  // Off again until the interrupt return, so that the next interrupt finds the work finished.
  platform::DisableInterrupts();
  tick_work_running = false;
  return CountDownToChain();
}

}  // namespace player
