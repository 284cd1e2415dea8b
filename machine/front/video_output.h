#pragma once
// A video of a run: every frame the VGA shows (one per vertical refresh, 70.086 a second) and the
// sound, in one Matroska file, with chapters that observers of the run mark. Settings:
//   VPC_VIDEO=FILE              write the video (a regular file appears only when complete: it is
//                               written as FILE.part beside it, dropped when the run fails or is
//                               interrupted)
//   VPC_VIDEO_SCALE=N           frames of 640N x 480N square pixels (each dot N pixels wide, each
//                               scan line 1.2N rows high); without it 640 x 400 pixels, mode 13h's
//                               pixels doubled, stored as 4:3
//   VPC_VIDEO_QUALITY=lossless  H.264's lossless mode on the RGB planes (the default), or share:
//                               H.264 for sharing, lossy
//                               The sound is the recording's own samples, 16-bit PCM.
// Built on FFmpeg's libraries; a build configured without them says so when a video is asked for.
#include <cstddef>
#include <cstdint>
#include <string>

namespace machine {

// In the process that boots the machine, before any program runs: opens the video when VPC_VIDEO
// asks for one. False when it was asked for and cannot be written (the reason is reported).
bool StartVideoOutput();
bool VideoOutputOn();
// The sound of the run as the recording gets it (44100 Hz stereo), in order, from any one thread.
void VideoSound(const int16_t* stereo, size_t frames);
// A chapter that starts at the present machine time, named `title`.
void MarkVideoChapter(const std::string& title);
// After the sound output has stopped: ends the video and puts it in place when `keep`, else drops
// it. False when a video was asked for and not written.
bool StopVideoOutput(bool keep);
// What became of the video (its absolute path, or why it failed); "" when none was asked for.
std::string VideoSummary();

}  // namespace machine
