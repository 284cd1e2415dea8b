#include "tools/modrender/wav_sink.h"

#include <utility>

namespace modrender {
namespace {

constexpr size_t kMostQueued = 16;  // stretches of up to a few thousand frames each
// The thread is woken when this many stretches wait (or at the end), not for each one: every
// wake-up costs both threads a trip through the scheduler.
constexpr size_t kWakeAt = 4;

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
  if (queue_.size() == kWakeAt) changed_.notify_all();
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
    // Once awake, the thread writes until the queue is empty.
    if (queue_.empty()) changed_.wait(lock, [&] { return queue_.size() >= kWakeAt || closing_; });
    if (queue_.empty()) return;  // closing, and all written
    Stretch s = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.size() == kMostQueued - 1) changed_.notify_all();  // the writer may be waiting
    lock.unlock();
    // Only this thread sets failed_; after a failure the rest is dropped.
    const bool ok = !failed_ && wav_.Write(s.stereo.data(), s.stereo.size() / 2, s.active_voices);
    lock.lock();
    if (!ok && !failed_) {
      failed_ = true;
      changed_.notify_all();  // a waiting writer learns of it
    }
    spare_.push_back(std::move(s.stereo));
  }
}

}  // namespace modrender
