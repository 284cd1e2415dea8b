#pragma once
// Every frame the VGA shows, for a video of the run: each time machine time crosses the start of a
// vertical retrace, whichever process runs the machine sends the screen's state at that moment
// (mode, DAC, attribute palette and the mode's video memory) down a pipe to the process that
// writes the video. Frames come from the machine's time, not from the programs' port reads, so a
// program that never looks at the retrace still gets every frame, and one that waits for it sees
// its changes in the next frame, as on the real screen.
#include <cstdint>

#include "machine/screen_image.h"
#include "machine/vga.h"

namespace machine {

// Frame `number` is scanned out from machine time number / (25.175 MHz / (800 x 449)) on; its
// picture is the screen's state when its retrace starts.
struct VgaFrame {
  static constexpr uint32_t kMagic = 0x46414756;  // "VGAF"
  static constexpr uint64_t kEnd = ~uint64_t(0);  // number of the message that ends the stream
  uint32_t magic;
  uint64_t number;
  VgaState vga;
  uint8_t video_memory[kVideoMemoryShown];  // from VideoMemoryStart(vga.mode) on
};

// Sends every later frame to `fd` (the write end of a pipe), from whichever process of the run
// crosses its retrace. Called by the process that booted the machine, before it starts programs.
void StartFrameCapture(int fd);
// No more frames; the stream ends with a message numbered kEnd.
void StopFrameCapture();
bool FrameCaptureOn();
// Sends the frames whose retrace starts at or before `when` (machine time moving on to `when`).
void CaptureFramesUntil(uint64_t when);

// Reads the next message: a frame, the end, or a stream that broke off (its writer died).
enum class FrameRead { kFrame, kEnd, kBroken };
FrameRead ReadVgaFrame(int fd, VgaFrame& frame);
inline ScreenImage RenderFrame(const VgaFrame& frame) {
  return RenderScreen(frame.vga, frame.video_memory);
}

}  // namespace machine
