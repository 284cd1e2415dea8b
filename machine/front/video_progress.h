#pragma once
// The line on standard error that follows a video being written: how much of the song is done
// (of a clip: how much of the clip, and where in the song), and how fast against real time.
// Redrawn four times a second at a terminal; a log gets the final line only.
#include <cstdint>

namespace machine {

class VideoProgress {
 public:
  void Start();
  // After frame `frame_number` (counted from the run's start), `frames_written` of them written
  // from frame `first_frame` on (0 for a whole run).
  void Show(uint64_t first_frame, uint64_t frame_number, uint64_t frames_written, bool last);

 private:
  int64_t started_ns_ = 0, shown_ns_ = 0;
};

}  // namespace machine
