#include "machine/front/device_feed.h"

#include <algorithm>
#include <cstring>

#include "machine/gf1/gf1.h"

namespace machine {
namespace {

constexpr size_t kChunkFrames = 2048;

}  // namespace

DeviceFeed::DeviceFeed(uint32_t device_rate, double cushion_seconds, Source source)
    : device_rate_(device_rate),
      cushion_frames_(size_t(cushion_seconds * device_rate)),
      source_(std::move(source)),
      control_(cushion_seconds),
      chunk_(kChunkFrames * 2) {}

void DeviceFeed::TakeEverythingFromSource() {
  for (;;) {
    uint32_t voices = 0;
    const size_t n = source_(chunk_.data(), kChunkFrames, &voices);
    if (!n) return;
    if (!resampler_) {
      resampler_ = std::make_unique<Resampler>(kGf1VoiceClock, voices, device_rate_);
    } else if (voices != voices_) {
      resampler_->SetInputRate(kGf1VoiceClock, voices);
    }
    voices_ = voices;
    resampled_.clear();
    resampler_->Push(chunk_.data(), n, resampled_);
    queue_.insert(queue_.end(), resampled_.begin(), resampled_.end());
  }
}

void DeviceFeed::Drop(size_t frames) {
  frames = std::min(frames, queued_frames());
  queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(frames * 2));
  figures_.dropped_frames += frames;
}

void DeviceFeed::Fill(int16_t* out, size_t frames) {
  TakeEverythingFromSource();
  if (!started_) {
    if (queued_frames() < cushion_frames_) {
      std::memset(out, 0, frames * 4);
      return;
    }
    // A device that came late to its first request starts at the cushion all the same.
    const size_t surplus = queued_frames() - cushion_frames_;
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(surplus * 2));
    started_ = true;
  } else {
    // Sound that should have played while the device got silence is skipped, down to the cushion.
    if (owed_skip_ && queued_frames() > cushion_frames_) {
      const size_t skip = size_t(std::min<uint64_t>(owed_skip_, queued_frames() - cushion_frames_));
      Drop(skip);
      owed_skip_ -= skip;
    }
    if (queued_frames() > cushion_frames_ + size_t(kMaxSurplusSeconds * device_rate_)) {
      Drop(queued_frames() - cushion_frames_);
    }
    const double queued = double(queued_frames()) / device_rate_;
    resampler_->SetRateFactor(control_.Update(queued, double(frames) / device_rate_));
    figures_.rate_factor = control_.factor();
  }
  const size_t take = std::min(frames, queued_frames());
  std::copy(queue_.begin(), queue_.begin() + std::ptrdiff_t(take * 2), out);
  queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(take * 2));
  figures_.frames_delivered += take;
  if (take < frames) {
    std::memset(out + take * 2, 0, (frames - take) * 4);
    figures_.silent_frames += frames - take;
    owed_skip_ += frames - take;
    ++figures_.underruns;
  }
}

}  // namespace machine
