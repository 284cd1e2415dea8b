#pragma once
// What a video of the run is asked to be, from the run's settings (machine/run_settings.h):
//   VPC_VIDEO=FILE              write the video; its extension decides the container: .mkv
//                               Matroska, .mp4 MP4 (the index at the front), .webm WebM
//   VPC_VIDEO_SCALE=N           frames of 640N x 480N square pixels (each dot N pixels wide, each
//                               scan line 1.2N rows high); without it 640 x 400 pixels, mode 13h's
//                               pixels doubled, stored as 4:3
//   VPC_VIDEO_QUALITY=lossless  H.264's lossless mode on the RGB planes with the recording's own
//                               16-bit samples (Matroska only; the default for .mkv), or share: a
//                               lossy form browsers play (the default for .mp4 and .webm)
#include <string>

namespace machine {

enum class VideoContainer { kMatroska, kMp4, kWebm };

struct VideoSettings {
  std::string path;  // "" when no video is asked for
  VideoContainer container = VideoContainer::kMatroska;
  int scale = 0;  // 0: 640 x 400 stored as 4:3; N: 640N x 480N square pixels
  bool share = false;
  std::string error;  // why the settings cannot be followed; "" when they can
};

// The container a file's name asks for; false when its extension names none of the three.
bool VideoContainerOf(const std::string& path, VideoContainer& container);
const char* VideoContainerName(VideoContainer container);

VideoSettings VideoSettingsFromEnvironment();

}  // namespace machine
