// The renderer's frames to a WAV file, resampled and written on a thread of their own: while the
// file takes one stretch, the virtual PC renders the next.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/sound/wav_writer.h"
#include "tools/modrender/render.h"

namespace modrender {

class WavSink : public FrameSink {
 public:
  explicit WavSink(machine::Gf1WavWriter& wav);
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  // Queues the frames (waiting while the queue is full); false once writing has failed.
  bool Write(const int16_t* stereo, size_t frames, uint32_t active_voices) override;
  // Waits until everything queued is written and ends the thread; false if writing failed.
  // The writer belongs to the caller again afterwards.
  bool Close();

 private:
  struct Stretch {
    std::vector<int16_t> stereo;
    uint32_t active_voices = 0;
  };
  void Run();

  machine::Gf1WavWriter& wav_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Stretch> queue_;
  std::vector<std::vector<int16_t>> spare_;  // buffers to reuse
  bool closing_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace modrender
