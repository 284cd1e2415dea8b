#pragma once
// The path from the card's output ring to an audio device that asks for sound at its own pace:
// the card's frames (at 617400 / active voices Hz) are resampled to the device's rate into a queue,
// from which each device request is served.
// - Start: the device gets silence until a cushion of sound is queued (not counted as a shortage);
//   a device whose first requests came late starts with the latest cushion's worth of sound.
// - Pace: the resampler's rate factor follows the queue's level (RateControl), so that a device
//   clock a little fast or slow neither drains the queue nor lets it grow.
// - Shortage after the start: the missing frames are played as silence and counted; as much of
//   the sound that comes late is then skipped, so that the sound stays as far behind machine time
//   as the cushion and the pictures keep their place in the music.
// - A queue more than kMaxSurplusSeconds over the cushion (a device slower than the control can
//   follow) is cut back to the cushion; the frames dropped are counted.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "machine/front/rate_control.h"
#include "machine/front/sound_figures.h"
#include "machine/sound/resampler.h"

namespace machine {

class DeviceFeed {
 public:
  static constexpr double kMaxSurplusSeconds = 0.5;

  // Takes up to `max_frames` frames, all at one frame rate; gives their count and active voices.
  using Source = std::function<size_t(int16_t* stereo, size_t max_frames, uint32_t* voices)>;
  // The card's frame rate is kGf1VoiceClock / voices.
  DeviceFeed(uint32_t device_rate, double cushion_seconds, Source source);

  // One device request: `frames` stereo frames into `out`.
  void Fill(int16_t* out, size_t frames);

  bool started() const { return started_; }
  // Frames queued for the device (at its rate).
  size_t queued_frames() const { return queue_.size() / 2; }
  // Its figures: frames delivered, underruns, silent and dropped frames, rate factor.
  const SoundFigures& figures() const { return figures_; }

 private:
  void TakeEverythingFromSource();
  void Drop(size_t frames);

  uint32_t device_rate_;
  size_t cushion_frames_;
  Source source_;
  RateControl control_;
  std::unique_ptr<Resampler> resampler_;
  uint32_t voices_ = 0;
  std::deque<int16_t> queue_;
  std::vector<int16_t> chunk_, resampled_;
  bool started_ = false;
  uint64_t owed_skip_ = 0;  // frames of silence played that the queue has not yet skipped
  SoundFigures figures_;
};

}  // namespace machine
