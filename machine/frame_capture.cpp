#include "machine/frame_capture.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/machine.h"

namespace machine {
namespace {

struct CaptureState {
  int32_t fd;  // inherited by every program of the run
  uint8_t on;
  uint64_t next_frame;
};

// Looked up again only when this process has mapped another machine (boot or join).
CaptureState& Capture() {
  static CaptureState* state = nullptr;
  static const SharedLayout* state_of = nullptr;
  if (state_of != &Shared()) {
    state = &Named<CaptureState>("frame capture");
    state_of = &Shared();
  }
  return *state;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

void Send(int fd, uint64_t number) {
  static VgaFrame frame;  // 64 KiB: not on the stack of whatever program runs
  frame.magic = VgaFrame::kMagic;
  frame.number = number;
  if (number != VgaFrame::kEnd) {
    frame.vga = Vga();
    memcpy(frame.video_memory, Memory() + VideoMemoryStart(frame.vga.mode), kVideoMemoryShown);
  }
  if (!WriteAll(fd, &frame, sizeof frame)) Capture().on = 0;  // the writer has gone: stop
}

}  // namespace

void StartFrameCapture(int fd) {
  CaptureState& c = Capture();
  c.fd = fd;
  c.next_frame = FrameAt(Now()).frame;
  if (RetraceStart(c.next_frame) <= Now()) ++c.next_frame;
  c.on = 1;
}

void StopFrameCapture() {
  CaptureState& c = Capture();
  if (!c.on) return;
  c.on = 0;
  Send(c.fd, VgaFrame::kEnd);
}

bool FrameCaptureOn() {
  return Booted() && Capture().on;
}

void CaptureFramesUntil(uint64_t when) {
  CaptureState& c = Capture();
  const MachineState& st = State();
  for (uint64_t start; c.on && (start = RetraceStart(c.next_frame)) <= when; ++c.next_frame) {
    // A run shown from or up to a moment (ShowFrom in clock.h) sends only the frames it shows:
    // reaching the moment costs no encoding, and the video is that stretch of the run.
    const bool shown = start >= st.shown_from && (!st.shown_until || start < st.shown_until);
    if (shown) Send(c.fd, c.next_frame);
  }
}

FrameRead ReadVgaFrame(int fd, VgaFrame& frame) {
  if (!ReadAll(fd, &frame, sizeof frame) || frame.magic != VgaFrame::kMagic)
    return FrameRead::kBroken;
  return frame.number == VgaFrame::kEnd ? FrameRead::kEnd : FrameRead::kFrame;
}

}  // namespace machine
