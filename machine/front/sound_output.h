#pragma once
// Where the card's sound goes in a run: the audio device (SDL2), a WAV file, or nowhere.
//   VPC_SOUND=device | wav:PATH | none
// Default: the audio device on the live clock (when there is none, a WAV file vpc-sound.wav in the
// current directory, numbered vpc-sound-2.wav and on rather than replace an earlier one), nowhere
// on the virtual clock unless asked, since that runs faster than real time.
#include <cstdint>
#include <string>

namespace machine {

struct SoundStats {
  uint64_t frames_out = 0;  // frames delivered (device or file)
  uint64_t underruns = 0;   // device callbacks that found too little sound
  uint64_t overruns = 0;    // card frames lost because the output fell behind
};

// Starts the output in the process that booted the machine; says where the sound goes.
void StartSoundOutput();
// Drains what the card has rendered up to now and closes the output.
void StopSoundOutput();
// After the stop, what became of a recording (its absolute path, or why it failed); "" otherwise.
std::string SoundSummary();
SoundStats CurrentSoundStats();

}  // namespace machine
