#pragma once
// The figures of a run's sound, one name each, from the card to the output: the device feed
// counts what it plays, the sound output adds the device's pace and the card's losses, and the
// run report prints them.
#include <cstdint>

namespace machine {

struct SoundFigures {
  uint64_t frames_delivered = 0;  // frames of sound given to the device (after its start) or file
  uint64_t underruns = 0;         // device requests that found the queue short after the start
  uint64_t silent_frames = 0;     // frames of silence the device got in their place (device rate)
  uint64_t dropped_frames = 0;    // queued frames skipped to keep the sound in time
  double rate_factor = 1;         // the device's pace made good by the resampler
  double device_deviation_ppm = 0;  // the device's clock against the host's
  bool device_held = false;         // a device that never waits, held to the host's clock
  uint64_t card_frames_lost = 0;    // card frames lost because the output fell behind
};

}  // namespace machine
