#pragma once
// The frames a live screen shows, kept so that it can show each when its sound is heard. A paced
// machine runs up to a lookahead ahead of the host, and an audio device plays the sound of machine
// time t some time after t is due (its queue and buffers): a front that drew the VGA's current
// state would show the picture before its sound. So, while a screen front runs, whichever process
// moves machine time across a retrace keeps that frame (as the video's capture takes it) in a ring
// in shared memory, and the front shows the frame due at host time minus the sound's delay.
#include <cstdint>

#include "machine/screen_image.h"
#include "machine/vga.h"

namespace machine {

// Frames kept: 32 frames are 457 ms, more than a lookahead and any device's delay we meet.
constexpr uint64_t kScreenFramesKept = 32;

struct ScreenFrame {
  uint64_t number;  // the VGA frame (RetraceStart(number) is when it was taken)
  VgaState vga;
  // The BIOS's cursor for page 0, which a window shows blinking in text mode.
  uint8_t cursor_column, cursor_row, cursor_start_line, cursor_end_line;
  uint8_t changed;  // differs from the frame before (a front need not wake for one that does not)
  uint8_t video_memory[kVideoMemoryShown];  // from VideoMemoryStart(vga.mode) on
};

// The screen as it is now, as frame `number`.
void TakeScreenFrame(uint64_t number, ScreenFrame& frame);

// Keeps every later frame (called by the process that booted the machine, before the fronts start).
void StartScreenFrames();
void StopScreenFrames();
// Keeps the frames whose retrace starts at or before `when` (machine time moving on to `when`).
void KeepScreenFramesUntil(uint64_t when);
// Copies frame `number` into `frame` if it is kept (taken, and not yet overwritten).
bool CopyScreenFrame(uint64_t number, ScreenFrame& frame);
// The newest frame kept, and whether there is any.
bool NewestScreenFrame(uint64_t& number);

// The frame to show at host time `host_ns` when sound reaches the ear `sound_delay_ns` after it is
// due: the last frame whose retrace started by the machine time due at host_ns - sound_delay_ns.
// Needs pacing to have begun (clock.h).
uint64_t FrameToShow(int64_t host_ns, int64_t sound_delay_ns);
// The host time from which frame `number` is shown, with the same delay.
int64_t HostTimeToShow(uint64_t number, int64_t sound_delay_ns);

// For a front: the frame to show at host time `host_ns` (FrameToShow with SoundDelayNs(), or the
// nearest kept; the newest before pacing begins). False when no frame is kept yet.
bool ChooseFrameToShow(int64_t host_ns, uint64_t& number);
// When a front that shows frame `shown` may have something new to show: the show time of the next
// kept frame that changed; when none has, of the frame after the newest kept (not yet known).
int64_t NextChangeToShow(uint64_t shown, int64_t host_ns);

// The frame a front draws at host time `host_ns`: the chosen kept frame, else (none kept: not
// started, or nothing taken yet) the screen as it is now, numbered by the host's clock at 70 a
// second. Gives when to look again.
int64_t FrameToDraw(int64_t host_ns, ScreenFrame& frame);

// The sound's delay from machine time being due to its being heard, as the audio output last
// estimated it (0 without an audio device: a WAV file or no sound). Process-local: the fronts and
// the sound output run in the same process.
int64_t SoundDelayNs();
void SetSoundDelayNs(int64_t ns);

ScreenImage RenderFrame(const ScreenFrame& frame);

}  // namespace machine
