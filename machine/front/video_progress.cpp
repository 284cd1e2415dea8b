/*
 * Draws the progress line on standard error. It turns frame counts into seconds of VGA time,
 * formats them as minutes and seconds, and limits how often the line is redrawn. Start must run
 * before Show, so the speed has a starting time; Show remembers when it last drew.
 */
#include "machine/front/video_progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "machine/machine.h"
#include "machine/vga.h"

namespace machine {
namespace {

double SecondsOfFrames(uint64_t frames) {
  return double(frames) * kDotsPerLine * kLinesPerFrame / kDotClockHz;
}

std::string MinutesAndSeconds(double seconds) {
  char text[32];
  // %04.1f pads the seconds to two digits: 125.3 s gives "2:05.3".
  snprintf(text, sizeof text, "%d:%04.1f", int(seconds / 60), seconds - 60 * int(seconds / 60));
  return text;
}

}  // namespace

void VideoProgress::Start() { started_ns_ = MonotonicNs(); }

void VideoProgress::Show(uint64_t first_frame, uint64_t frame_number, uint64_t frames_written,
                         bool last) {
  const int64_t now = MonotonicNs();
  // The final call always draws; the others draw at most once every 250 ms.
  if (!last && now - shown_ns_ < 250000000) return;
  shown_ns_ = now;
  const bool terminal = isatty(STDERR_FILENO);
  // Away from a terminal, "\r" cannot overwrite the line, so only the final line is written.
  if (!terminal && !last) return;
  // frame_number counts from 0, so the frame just finished ends at frame_number + 1 frames.
  const double song = SecondsOfFrames(frame_number + 1);
  const double video = song - SecondsOfFrames(first_frame);
  // The speed counts the whole run's time, reaching a clip's start included.
  const double wall = double(now - started_ns_) / 1e9;
  const std::string done = first_frame ? MinutesAndSeconds(video) + " of the clip, to " +
                                             MinutesAndSeconds(song) + " of the song"
                                       : MinutesAndSeconds(song) + " of the song";
  fprintf(stderr, "%svideo: %s, %llu frames, %.1fx real time%s%s", terminal ? "\r" : "",
          done.c_str(), static_cast<unsigned long long>(frames_written),
          wall > 0 ? video / wall : 0.0, terminal ? "\033[K" : "", last ? "\n" : "");
}

}  // namespace machine
