#include "tools/modrender/wav_sink.h"

#include <utility>

namespace modrender {
namespace {

constexpr size_t kMostQueued = 8;  // stretches of up to a few thousand frames each

}  // namespace

WavSink::WavSink(machine::Gf1WavWriter& wav) : wav_(wav), thread_([this] { Run(); }) {}

WavSink::~WavSink() {
  Close();
}

bool WavSink::Write(const int16_t* stereo, size_t frames, uint32_t active_voices) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < kMostQueued || failed_; });
  if (failed_ || closing_) return false;
  Stretch s;
  if (!spare_.empty()) {
    s.stereo = std::move(spare_.back());
    spare_.pop_back();
  }
  s.stereo.assign(stereo, stereo + 2 * frames);
  s.active_voices = active_voices;
  queue_.push_back(std::move(s));
  changed_.notify_all();
  return true;
}

bool WavSink::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  return !failed_;
}

void WavSink::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
    if (queue_.empty()) return;  // closing, and all written
    Stretch s = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    lock.unlock();
    // Only this thread sets failed_; after a failure the rest is dropped.
    const bool ok = !failed_ && wav_.Write(s.stereo.data(), s.stereo.size() / 2, s.active_voices);
    lock.lock();
    if (!ok) failed_ = true;
    spare_.push_back(std::move(s.stereo));
    changed_.notify_all();
  }
}

}  // namespace modrender
