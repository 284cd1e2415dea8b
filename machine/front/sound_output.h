#pragma once
// Where the card's sound goes in a run: the audio device (SDL2), a WAV file, or nowhere.
//   VPC_SOUND=device | wav:PATH | device,wav:PATH (the device, else a recording) | none
// Default: the audio device on the live clock (when there is none, a WAV file vpc-sound.wav in the
// current directory, numbered vpc-sound-2.wav and on rather than replace an earlier one), nowhere
// on the virtual clock unless asked, since that runs faster than real time. A recording starts
// where a program first reaches the card; a run that never does records nothing.
// Machine time follows the host's monotonic clock, the device plays by its own crystal: the
// resampling rate follows the device by at most 1 % (DeviceFeed), so that its queue neither runs
// dry nor grows; a device that never waits (ALSA's null device) is held to real time (DeviceClock).
#include <cstdint>
#include <string>

#include "machine/front/sound_figures.h"

namespace machine {

// The rate the audio device is opened at.
constexpr uint32_t kSoundDeviceRate = 44100;

// Starts the output in the process that booted the machine; says where the sound goes.
void StartSoundOutput();
// Drains what the card has rendered up to now and closes the output.
void StopSoundOutput();
// After the stop, what became of a recording (its absolute path, or why it failed); "" otherwise.
std::string SoundSummary();
SoundFigures CurrentSoundFigures();

}  // namespace machine
