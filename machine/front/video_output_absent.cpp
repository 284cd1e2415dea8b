// The video writer of a build configured without FFmpeg's libraries: it says how to get one.
#include "machine/front/video_output.h"

#include <cstdlib>

#include "machine/machine.h"

namespace machine {
namespace {

bool asked = false;

}  // namespace

bool StartVideoOutput() {
  const char* path = getenv("VPC_VIDEO");
  if (!path || !*path) return true;
  asked = true;
  Report("this build cannot write videos: FFmpeg's libraries were missing when it was configured"
         " (scripts/install-deps video installs them; then build again)");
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
