/*
 * Reads VPC_VIDEO and its two companion settings into a VideoSettings. It stops at the first
 * setting that cannot be followed and records why in error. The path's extension picks the
 * container, which sets the default quality before VPC_VIDEO_QUALITY can override it.
 */
#include "machine/front/video_settings.h"

#include <cstdlib>

#include "machine/run_settings.h"

namespace machine {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  // The name must be strictly longer than the extension, so a bare ".mkv" is refused.
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool VideoContainerOf(const std::string& path, VideoContainer& container) {
  if (EndsWith(path, ".mkv")) {
    container = VideoContainer::kMatroska;
  } else if (EndsWith(path, ".mp4")) {
    container = VideoContainer::kMp4;
  } else if (EndsWith(path, ".webm")) {
    container = VideoContainer::kWebm;
  } else {
    return false;
  }
  return true;
}

const char* VideoContainerName(VideoContainer container) {
  switch (container) {
    case VideoContainer::kMp4: return "MP4";
    case VideoContainer::kWebm: return "WebM";
    case VideoContainer::kMatroska: break;
  }
  return "Matroska";
}

VideoSettings VideoSettingsFromEnvironment() {
  VideoSettings s;
  s.path = Setting("VPC_VIDEO");
  if (s.path.empty()) return s;
  if (!VideoContainerOf(s.path, s.container)) {
    s.error = "VPC_VIDEO=" + s.path + ": the name ends in .mkv, .mp4 or .webm";
    return s;
  }
  // The default quality is share for MP4 and WebM, and lossless for Matroska.
  s.share = s.container != VideoContainer::kMatroska;
  if (const std::string scale = Setting("VPC_VIDEO_SCALE"); !scale.empty()) {
    char* end = nullptr;
    const long n = strtol(scale.c_str(), &end, 10);
    // *end refuses trailing text such as "2x". Text with no digits gives 0, which n < 1 refuses.
    if (*end || n < 1 || n > 8) {
      s.error = "VPC_VIDEO_SCALE=" + scale + ": a whole number from 1 to 8";
      return s;
    }
    s.scale = int(n);
  }
  if (const std::string q = Setting("VPC_VIDEO_QUALITY"); !q.empty()) {
    if (q != "lossless" && q != "share") {
      s.error = "VPC_VIDEO_QUALITY=" + q + ": lossless or share";
      return s;
    }
    s.share = q == "share";
  }
  // This check runs after both settings are read, so lossless with .mp4 or .webm ends here, with
  // the path still set.
  if (!s.share && s.container != VideoContainer::kMatroska)
    s.error = std::string("a lossless video is Matroska (.mkv): its 16-bit sound cannot go in ") +
              VideoContainerName(s.container);
  return s;
}

}  // namespace machine
