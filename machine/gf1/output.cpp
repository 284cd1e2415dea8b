// Machine time to frames, and the ring that carries frames to whoever plays or stores them.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "machine/gf1/gf1.h"
#include "machine/gf1/registers.h"

namespace machine {
namespace {

constexpr uint32_t kRingMask = kGf1RingFrames - 1;
constexpr uint32_t kMarkMask = kGf1RateMarks - 1;

// Time unit: 1 / (kPitHz * kGf1VoiceClock) s. A PIT tick is kGf1VoiceClock units, a frame at
// n active voices n * kPitHz units.
constexpr uint64_t kUnitsPerTick = kGf1VoiceClock;

uint32_t Load(uint32_t& x, std::memory_order order) {
  return std::atomic_ref<uint32_t>(x).load(order);
}
void Store(uint32_t& x, uint32_t v, std::memory_order order) {
  std::atomic_ref<uint32_t>(x).store(v, order);
}

// The producer notes where the frame rate of the ring's frames changes.
void MarkRate(Gf1& g) {
  if (g.ring_voices == g.active_voices) return;
  const uint32_t mw = g.mark_write;
  if (mw - Load(g.mark_read, std::memory_order_acquire) >= kGf1RateMarks) {
    std::atomic_ref<uint32_t>(g.lost_marks).fetch_add(1, std::memory_order_relaxed);
    return;  // the frames keep the previous rate
  }
  g.marks[mw & kMarkMask] = Gf1RateMark{g.ring_write, g.active_voices};
  Store(g.mark_write, mw + 1, std::memory_order_release);
  g.ring_voices = g.active_voices;
}

void RenderIntoRing(Gf1& g, uint64_t frames) {
  MarkRate(g);
  while (frames > 0) {
    const uint32_t w = g.ring_write;
    const uint32_t free = kGf1RingFrames - (w - Load(g.ring_read, std::memory_order_acquire));
    if (free == 0) {
      // Full: keep the chip moving in time, count what was lost.
      int16_t scratch[2 * 1024];
      const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, 1024));
      Gf1Render(g, scratch, n);
      std::atomic_ref<uint64_t>(g.frames_lost).fetch_add(n, std::memory_order_relaxed);
      frames -= n;
      continue;
    }
    const uint32_t contiguous = kGf1RingFrames - (w & kRingMask);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, std::min(free, contiguous)));
    Gf1Render(g, &g.ring[2 * (w & kRingMask)], n);
    Store(g.ring_write, w + static_cast<uint32_t>(n), std::memory_order_release);
    frames -= n;
  }
}

}  // namespace

void Gf1PowerOn(Gf1& g, uint64_t now_pit_ticks) {
  std::memset(static_cast<void*>(&g), 0, sizeof(Gf1));
  Gf1PowerOnRegisters(g);
  g.next_frame_time = now_pit_ticks * kUnitsPerTick;
  g.ring_voices = g.reader_voices = g.active_voices;
}

uint64_t Gf1FramesBefore(const Gf1& g, uint64_t pit_ticks) {
  const uint64_t at = pit_ticks * kUnitsPerTick;
  const uint64_t period = uint64_t{g.active_voices} * kPitHz;
  if (at >= g.next_frame_time)
    return g.frames_rendered + (at - g.next_frame_time + period - 1) / period;
  return g.frames_rendered - (g.next_frame_time - at) / period;
}

void Gf1CatchUp(Gf1& g, uint64_t now_pit_ticks) {
  if (now_pit_ticks * kUnitsPerTick <= g.next_frame_time) return;
  Gf1RenderFrames(g, Gf1FramesBefore(g, now_pit_ticks) - g.frames_rendered);
}

void Gf1RenderFrames(Gf1& g, uint64_t frames) {
  g.next_frame_time += frames * uint64_t{g.active_voices} * kPitHz;
  g.frames_rendered += frames;
  RenderIntoRing(g, frames);
}

size_t Gf1PeekFrames(Gf1& g, const int16_t** stereo, size_t max_frames, uint32_t* active_voices) {
  const uint32_t r = g.ring_read;
  const uint32_t w = Load(g.ring_write, std::memory_order_acquire);
  uint32_t mr = g.mark_read;
  const uint32_t mw = Load(g.mark_write, std::memory_order_acquire);
  while (mr != mw && g.marks[mr & kMarkMask].frame == r) {
    g.reader_voices = g.marks[mr & kMarkMask].active_voices;
    ++mr;
  }
  Store(g.mark_read, mr, std::memory_order_release);
  uint32_t available = w - r;
  if (mr != mw) available = std::min(available, g.marks[mr & kMarkMask].frame - r);
  const size_t contiguous = kGf1RingFrames - (r & kRingMask);
  *stereo = &g.ring[2 * (r & kRingMask)];
  if (active_voices) *active_voices = g.reader_voices;
  return std::min<size_t>({available, max_frames, contiguous});
}

void Gf1DropFrames(Gf1& g, size_t frames) {
  Store(g.ring_read, g.ring_read + static_cast<uint32_t>(frames), std::memory_order_release);
}

size_t Gf1TakeFrames(Gf1& g, int16_t* stereo, size_t max_frames, uint32_t* active_voices) {
  const int16_t* at = nullptr;
  uint32_t voices = 0;
  size_t taken = Gf1PeekFrames(g, &at, max_frames, &voices);
  std::memcpy(stereo, at, taken * 2 * sizeof(int16_t));
  Gf1DropFrames(g, taken);
  if (taken > 0 && taken < max_frames) {
    // Past the ring's end the frames go on from its start, taken while the rate stays the same.
    uint32_t more_voices = 0;
    const size_t more = Gf1PeekFrames(g, &at, max_frames - taken, &more_voices);
    if (more_voices == voices) {
      std::memcpy(stereo + 2 * taken, at, more * 2 * sizeof(int16_t));
      Gf1DropFrames(g, more);
      taken += more;
    }
  }
  if (active_voices) *active_voices = voices;
  return taken;
}

size_t Gf1QueuedFrames(Gf1& g) {
  return Load(g.ring_write, std::memory_order_acquire) -
         Load(g.ring_read, std::memory_order_acquire);
}

uint64_t Gf1FramesLost(Gf1& g) {
  return std::atomic_ref<uint64_t>(g.frames_lost).load(std::memory_order_relaxed);
}

}  // namespace machine
