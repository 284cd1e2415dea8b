#include "player/fx_samples.h"

#include "platform/interrupts.h"
#include "player/gf1/card.h"
#include "player/module.h"
#include "player/tables/card_tables.h"

namespace player {

uint16_t FxSampleCount = 0;
uint16_t FxMasterVolume = 64;
uint16_t FxNextVoice = 8;
uint32_t FxDramAddress[kMaxFxSamples];
uint16_t FxLength[kMaxFxSamples];
uint16_t FxVolume[kMaxFxSamples];
uint16_t FxLoopStart[kMaxFxSamples];
uint16_t FxLoopLength[kMaxFxSamples];

namespace {

constexpr uint16_t kFirstFxVoice = 8;
constexpr uint16_t kLastFxVoice = 19;
constexpr uint16_t kMaxFxVolume = 63;

// Card memory for effect samples grows from DramTop, but never inside the module's samples: the
// loader puts those at DramTop without moving it.
uint32_t NextFreeCardAddress() {
  uint32_t module_end = ModuleDramEndAddress();
  return DramTop > module_end ? DramTop : module_end;
}

}  // namespace

void StartFxSamples() {
  FxSampleCount = 0;
  FxMasterVolume = 64;
  FxNextVoice = kFirstFxVoice;
  DramTop = 0;
}

uint16_t UploadFxSample(const uint8_t* bytes, uint16_t length, uint16_t volume, uint16_t loop_start,
                        uint16_t loop_length, uint16_t sign) {
  if (FxSampleCount >= kMaxFxSamples || length == 0 || length > kLongestFxSample)
    return kNoFxHandle;
  uint16_t h = FxSampleCount++;
  FxLength[h] = length;
  FxVolume[h] = volume > kMaxFxVolume ? kMaxFxVolume : volume;
  FxLoopStart[h] = loop_start > length ? length : loop_start;
  FxLoopLength[h] = loop_length == 0 ? length : loop_length;
  FxDramAddress[h] = NextFreeCardAddress();
  DramTop = FxDramAddress[h] + (length & 0xFFFC) + 4;
  gf1::DramUpload(uint16_t(FxDramAddress[h]), uint8_t(FxDramAddress[h] >> 16), bytes, length,
                  uint8_t(sign));
  return h;
}

// The music's handler also moves the card's select ports and restores nothing: the register
// sequence for the voice runs with interrupts held off (a few dozen port accesses).
void PlayFxSample(uint16_t handle, uint16_t rate_hz, uint16_t pan, uint16_t mode) {
  if (handle >= FxSampleCount) return;
  uint16_t voice = FxNextVoice;
  FxNextVoice = voice + 1 > kLastFxVoice ? kFirstFxVoice : uint16_t(voice + 1);
  uint32_t start = FxDramAddress[handle];
  uint16_t length = FxLength[handle], loop_start = FxLoopStart[handle];
  uint32_t loop_end = uint32_t(loop_start) + FxLoopLength[handle];
  uint16_t end = loop_end <= length ? uint16_t(loop_end) : length;
  platform::DisableInterrupts();
  gf1::SelectVoice(uint8_t(voice));
  gf1::SetVoiceFrequencyHz(rate_hz);
  gf1::SetVoicePan(uint8_t(pan));
  gf1::SetVoiceVolume(tables::ScaledVolume(FxVolume[handle], FxMasterVolume));
  gf1::ProgramVoice(start, start + loop_start, start + end, uint8_t(mode));
  platform::EnableInterrupts();
}

void ReleaseFxSample() {
  if (FxSampleCount == 0) return;
  --FxSampleCount;
  DramTop = FxDramAddress[FxSampleCount];
}

}  // namespace player
