#include "machine/screen_frames.h"

#include <atomic>
#include <cstring>

#include "machine/bios_data.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace machine {
namespace {

constexpr uint32_t kBdaCursorShape = 0x460;  // end line, start line

// A slot is written by the process that runs the machine while a front's thread may be copying it:
// its sequence is odd while it is written, and 2 x (number + 1) once frame `number` is in it.
struct Slot {
  std::atomic<uint64_t> sequence;
  ScreenFrame frame;
};

struct FrameRing {
  uint8_t on;
  uint64_t next_frame;
  std::atomic<uint64_t> kept;  // frames kept so far: the newest is kept - 1 when it is not 0
  Slot slots[kScreenFramesKept];
};

// Looked up again only when this process has mapped another machine.
FrameRing& Ring() {
  static FrameRing* ring = nullptr;
  static uint64_t ring_of = 0;
  if (ring_of != MappedMachine()) {
    ring = &Named<FrameRing>("screen frames");
    ring_of = MappedMachine();
  }
  return *ring;
}

uint64_t Done(uint64_t number) {
  return 2 * (number + 1);
}

bool SameScreen(const ScreenFrame& a, const ScreenFrame& b) {
  return memcmp(a.vga.dac, b.vga.dac, sizeof a.vga.dac) == 0 && a.vga.pel_mask == b.vga.pel_mask &&
         a.vga.mode == b.vga.mode &&
         memcmp(a.vga.attribute_palette, b.vga.attribute_palette, sizeof a.vga.attribute_palette) == 0 &&
         a.cursor_column == b.cursor_column &&
         a.cursor_row == b.cursor_row && a.cursor_start_line == b.cursor_start_line &&
         a.cursor_end_line == b.cursor_end_line &&
         memcmp(a.video_memory, b.video_memory, sizeof a.video_memory) == 0;
}

void Keep(FrameRing& ring, uint64_t number) {
  const MachineState& st = State();
  const uint64_t at = RetraceStart(number);
  if (at < st.shown_from || (st.shown_until && at >= st.shown_until)) return;  // not shown
  Slot& slot = ring.slots[number % kScreenFramesKept];
  slot.sequence.store(Done(number) - 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  TakeScreenFrame(number, slot.frame);
  const Slot& before = ring.slots[(number - 1) % kScreenFramesKept];
  slot.frame.changed = number == 0 || before.sequence.load(std::memory_order_relaxed) != Done(number - 1) ||
                       !SameScreen(before.frame, slot.frame);
  slot.sequence.store(Done(number), std::memory_order_release);
  ring.kept.store(number + 1, std::memory_order_release);
}

int64_t NsOfTicksRoundedUp(uint64_t ticks) {
  return int64_t((__int128(ticks) * 1000000000 + kPitHz - 1) / kPitHz);
}

std::atomic<int64_t> sound_delay_ns{0};

}  // namespace

void TakeScreenFrame(uint64_t number, ScreenFrame& f) {
  f.number = number;
  f.vga = Vga();
  f.cursor_column = MemByte(kBdaCursorPosition);
  f.cursor_row = MemByte(kBdaCursorPosition + 1);
  f.cursor_end_line = MemByte(kBdaCursorShape);
  f.cursor_start_line = MemByte(kBdaCursorShape + 1);
  f.changed = 1;
  memcpy(f.video_memory, Memory() + VideoMemoryStart(f.vga.mode), kVideoMemoryShown);
}

void StartScreenFrames() {
  FrameRing& ring = Ring();
  ring.next_frame = FrameAt(Now()).frame;
  if (RetraceStart(ring.next_frame) <= Now()) ++ring.next_frame;
  ring.on = 1;
}

void StopScreenFrames() {
  Ring().on = 0;
}

void KeepScreenFramesUntil(uint64_t when) {
  FrameRing& ring = Ring();
  while (ring.on && RetraceStart(ring.next_frame) <= when) Keep(ring, ring.next_frame++);
}

bool CopyScreenFrame(uint64_t number, ScreenFrame& frame) {
  const Slot& slot = Ring().slots[number % kScreenFramesKept];
  if (slot.sequence.load(std::memory_order_acquire) != Done(number)) return false;
  memcpy(&frame, &slot.frame, sizeof frame);
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.sequence.load(std::memory_order_relaxed) == Done(number);
}

bool NewestScreenFrame(uint64_t& number) {
  const uint64_t kept = Ring().kept.load(std::memory_order_acquire);
  if (!kept) return false;
  number = kept - 1;
  return true;
}

uint64_t FrameToShow(int64_t host_ns, int64_t sound_delay_ns) {
  const uint64_t heard = MachineTimeAt(host_ns - sound_delay_ns);
  const uint64_t frame = FrameAt(heard).frame;
  return RetraceStart(frame) <= heard || frame == 0 ? frame : frame - 1;
}

int64_t HostTimeToShow(uint64_t number, int64_t sound_delay_ns) {
  // Rounded up, so that the machine time due at this host time is the retrace's (not a tick short).
  const Pacing& p = State().pacing;
  const uint64_t at = RetraceStart(number);
  const int64_t since = at >= p.epoch_ticks ? NsOfTicksRoundedUp(at - p.epoch_ticks)
                                            : -int64_t((__int128(p.epoch_ticks - at) * 1000000000) / kPitHz);
  return p.epoch_ns + since + sound_delay_ns;
}

bool ChooseFrameToShow(int64_t host_ns, uint64_t& number) {
  uint64_t newest;
  if (!NewestScreenFrame(newest)) return false;
  number = newest;
  if (!PacingStarted()) return true;
  const uint64_t due = FrameToShow(host_ns, SoundDelayNs());
  const uint64_t oldest = newest >= kScreenFramesKept - 2 ? newest - (kScreenFramesKept - 2) : 0;
  number = due > newest ? newest : due < oldest ? oldest : due;
  return true;
}

int64_t NextChangeToShow(uint64_t shown, int64_t host_ns) {
  constexpr int64_t kUnpacedLookNs = 16000000;
  uint64_t newest;
  if (!PacingStarted() || !NewestScreenFrame(newest)) return host_ns + kUnpacedLookNs;
  auto frame_changed = [](uint64_t n) {
    const Slot& slot = Ring().slots[n % kScreenFramesKept];
    return slot.sequence.load(std::memory_order_acquire) == Done(n) && slot.frame.changed;
  };
  uint64_t next = shown + 1;
  while (next <= newest && !frame_changed(next)) ++next;
  return HostTimeToShow(next, SoundDelayNs());
}

int64_t FrameToDraw(int64_t host_ns, ScreenFrame& frame) {
  constexpr int64_t kUnkeptLookNs = 16000000;
  uint64_t number;
  if (ChooseFrameToShow(host_ns, number) && CopyScreenFrame(number, frame))
    return NextChangeToShow(number, host_ns);
  TakeScreenFrame(uint64_t(host_ns) * 70 / 1000000000, frame);
  return host_ns + kUnkeptLookNs;
}

int64_t SoundDelayNs() {
  return sound_delay_ns.load(std::memory_order_relaxed);
}

void SetSoundDelayNs(int64_t ns) {
  sound_delay_ns.store(ns, std::memory_order_relaxed);
}

ScreenImage RenderFrame(const ScreenFrame& frame) {
  return RenderScreen(frame.vga, frame.video_memory);
}

}  // namespace machine
