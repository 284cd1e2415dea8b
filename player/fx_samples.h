#pragma once
// Effect samples: up to 64 samples of the caller's own in card memory, played on demand on the
// voices the music does not use (8 to 19).
#include <cstdint>

namespace player {

constexpr int kMaxFxSamples = 64;
constexpr uint16_t kNoFxHandle = 0xFFFF;
constexpr uint16_t kLongestFxSample = 65531;  // its rounded reservation still fits in 16 bits

extern uint16_t FxSampleCount;   // samples held; handles are 0 .. FxSampleCount - 1
extern uint16_t FxMasterVolume;  // scale of every effect-sample volume
extern uint16_t FxNextVoice;     // card voice for the next PlayFxSample: 8, 9, .. 19, 8, ..
extern uint32_t FxDramAddress[kMaxFxSamples];
extern uint16_t FxLength[kMaxFxSamples];
extern uint16_t FxVolume[kMaxFxSamples];
extern uint16_t FxLoopStart[kMaxFxSamples];
extern uint16_t FxLoopLength[kMaxFxSamples];

void StartFxSamples();  // empty table, first voice 8

// Uploads `length` bytes (1..65531), each exclusive-or the low byte of `sign` (0x80 for unsigned
// data). Returns the handle, or kNoFxHandle when the table is full or the length is out of range.
uint16_t UploadFxSample(const uint8_t* bytes, uint16_t length, uint16_t volume, uint16_t loop_start,
                        uint16_t loop_length, uint16_t sign);
// Plays a held sample on the next effect voice; `mode` is the voice control value (0 once,
// 8 looped). A handle that is not held does nothing.
void PlayFxSample(uint16_t handle, uint16_t rate_hz, uint16_t pan, uint16_t mode);
// Releases the newest sample and its card memory.
void ReleaseFxSample();

}  // namespace player
