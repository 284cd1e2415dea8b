#pragma once
// A video of a run: every frame the VGA shows (one per vertical refresh, 70.086 a second) and the
// sound, in one file (Matroska, MP4 or WebM, as video_settings.h says), with chapters that
// observers of the run mark. A regular file appears only when complete: it is written as
// FILE.part beside it, dropped when the run fails or is interrupted. The pictures are fitted by
// picture_fit.h, the streams encoded by video_stream.h.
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
