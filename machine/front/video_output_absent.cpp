// The video writer of a program that writes none: a build configured without FFmpeg's libraries
// (it says how to get them), or a part of the demonstration (NO_VIDEO_WRITER_REASON: the launcher
// that runs a part writes the video, so a part starts without loading FFmpeg's libraries).
#include "machine/front/video_output.h"

#include "machine/front/video_settings.h"
#include "machine/machine.h"

#ifndef NO_VIDEO_WRITER_REASON
#define NO_VIDEO_WRITER_REASON                                                            \
  "this build cannot write videos: FFmpeg's libraries were missing when it was configured" \
  " (scripts/install-deps video installs them; then build again)"
#endif

namespace machine {
namespace {

bool asked = false;

}  // namespace

bool StartVideoOutput() {
  if (VideoSettingsFromEnvironment().path.empty()) return true;
  asked = true;
  Report(NO_VIDEO_WRITER_REASON);
  return false;
}
bool VideoOutputOn() { return false; }
void VideoSound(const int16_t*, size_t) {}
void MarkVideoChapter(const std::string&) {}
bool StopVideoOutput(bool) { return !asked; }
std::string VideoSummary() {
  return asked ? "video not written: this build has no video writer" : "";
}

}  // namespace machine
