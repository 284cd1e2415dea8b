#include "machine/front/video_progress.h"

#include <unistd.h>

#include <cstdio>

#include "machine/machine.h"
#include "machine/vga.h"

namespace machine {

void VideoProgress::Start() { started_ns_ = MonotonicNs(); }

void VideoProgress::Show(uint64_t frame_number, uint64_t frames_written, bool last) {
  const int64_t now = MonotonicNs();
  if (!last && now - shown_ns_ < 250000000) return;
  shown_ns_ = now;
  const bool terminal = isatty(STDERR_FILENO);
  if (!terminal && !last) return;
  const double song = double(frame_number + 1) * kDotsPerLine * kLinesPerFrame / kDotClockHz;
  const double wall = double(now - started_ns_) / 1e9;
  fprintf(stderr, "%svideo: %d:%04.1f of the song, %llu frames, %.1fx real time%s%s",
          terminal ? "\r" : "", int(song / 60), song - 60 * int(song / 60),
          static_cast<unsigned long long>(frames_written), wall > 0 ? song / wall : 0.0,
          terminal ? "\033[K" : "", last ? "\n" : "");
}

}  // namespace machine
