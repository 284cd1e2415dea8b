// Mixing: every active voice in turn adds its samples to the frame, as the chip does.
#include <algorithm>
#include <cstring>

#include "machine/gf1/controller.h"
#include "machine/gf1/gf1.h"
#include "machine/gf1/mix.h"
#include "machine/gf1/volume.h"

namespace machine {
namespace {

constexpr size_t kBlockFrames = 512;

// Output that does not change from frame to frame (a stopped voice at a steady volume): over a
// whole block it goes into the block's constant part, otherwise frame by frame.
template <typename Sum>
struct Constant {
  Sum left = 0, right = 0;
};

template <typename Sum>
void MixHeld(int32_t s, int32_t gl, int32_t gr, Sum* left, Sum* right, size_t n, bool whole_block,
             Constant<Sum>& constant) {
  const Sum l = Sum{s} * gl;
  const Sum r = Sum{s} * gr;
  if (whole_block) {
    constant.left += l;
    constant.right += r;
    return;
  }
  if ((l | r) == 0) return;
  for (size_t i = 0; i < n; ++i) {
    left[i] += l;
    right[i] += r;
  }
}

// One voice over a block. The block is cut where the wave reaches a bound or the ramp steps, so
// each stretch mixes at constant gains without looking at registers.
template <typename Sum>
void RenderVoice(Gf1Voice& v, const uint8_t* dram, bool audible, Sum* left, Sum* right,
                 size_t frames, Constant<Sum>& constant) {
  Gf1Controller& wave = v.wave;
  Gf1Controller& ramp = v.ramp;
  const bool wide = wave.ctrl & kGf1Wave16Bit;
  // The gains change only where the ramp steps.
  int32_t gl = audible ? Gf1SideGain(ramp.pos, v.pan) : 0;
  int32_t gr = audible ? Gf1SideGain(ramp.pos, 15u - v.pan) : 0;
  size_t done = 0;
  while (done < frames) {
    size_t n = frames - done;
    const bool moving = Gf1Running(wave) && wave.inc != 0;
    // The bound needs a division only when the block may reach it.
    if (moving && uint64_t{wave.inc} * n >= Gf1Distance(wave)) {
      n = std::min<size_t>(n, Gf1StepsToBound(wave));
    }
    const bool ramping = Gf1Running(ramp);
    if (ramping) n = std::min<size_t>(n, ramp.period - ramp.count);

    if ((gl | gr) != 0) {
      if (moving) {
        const int32_t step = (wave.ctrl & kGf1Decreasing) ? -wave.inc : wave.inc;
        if (wide) {
          Gf1MixMoving16(dram, wave.pos, step, gl, gr, left + done, right + done, n);
        } else {
          Gf1MixMoving8(dram, wave.pos, step, gl, gr, left + done, right + done, n);
        }
      } else {
        const int32_t s = wide ? Gf1Sample16At(dram, wave.pos) : Gf1Sample8At(dram, wave.pos);
        MixHeld(s, gl, gr, left + done, right + done, n, n == frames, constant);
      }
    }
    if (moving) Gf1Advance(wave, static_cast<uint32_t>(n));
    if (ramping) {
      ramp.count = static_cast<uint16_t>(ramp.count + n);
      if (ramp.count >= ramp.period) {
        ramp.count = 0;
        Gf1Advance(ramp, 1);
        gl = audible ? Gf1SideGain(ramp.pos, v.pan) : 0;
        gr = audible ? Gf1SideGain(ramp.pos, 15u - v.pan) : 0;
      }
    }
    done += n;
  }
}

// Whether every frame's sum of this block fits in 32 bits: each audible voice's sample times gain
// is at most 32768 times the highest gain it can have in the block (a ramp may take it anywhere
// between its bounds), and the gains add up per side.
bool SumsFit32(const Gf1& g, bool audible) {
  if (!audible) return true;
  int32_t total_left = 0, total_right = 0;
  for (uint32_t i = 0; i < g.active_voices; ++i) {
    const Gf1Voice& v = g.voices[i];
    int32_t volume = v.ramp.pos;
    if (Gf1Running(v.ramp)) volume = std::max({volume, v.ramp.start, v.ramp.end});
    total_left += Gf1SideGain(volume, v.pan);
    total_right += Gf1SideGain(volume, 15u - v.pan);
  }
  return total_left <= kGf1Mix32GainTotal && total_right <= kGf1Mix32GainTotal;
}

template <typename Sum>
void RenderBlock(Gf1& g, bool audible, Sum* left, Sum* right, int16_t* stereo, size_t n) {
  std::memset(left, 0, n * sizeof(Sum));
  std::memset(right, 0, n * sizeof(Sum));
  Constant<Sum> constant;
  for (uint32_t i = 0; i < g.active_voices; ++i) {
    RenderVoice(g.voices[i], g.dram, audible, left, right, n, constant);
  }
  Gf1MixToStereo(left, right, constant.left, constant.right, stereo, n);
}

}  // namespace

void Gf1Render(Gf1& g, int16_t* stereo, size_t frames) {
  const bool running = g.reset & kGf1ResetRun;
  const bool audible =
      running && (g.reset & kGf1ResetDacsOn) && !(g.mix_control & kGf1MixLineOutOff);
  Gf1Mix left[kBlockFrames], right[kBlockFrames];
  Gf1Mix32 left32[kBlockFrames], right32[kBlockFrames];
  while (frames > 0) {
    const size_t n = std::min(frames, kBlockFrames);
    if (!running) {
      std::memset(stereo, 0, 2 * n * sizeof(int16_t));
    } else if (SumsFit32(g, audible)) {
      RenderBlock(g, audible, left32, right32, stereo, n);
    } else {
      RenderBlock(g, audible, left, right, stereo, n);
    }
    stereo += 2 * n;
    frames -= n;
  }
}

}  // namespace machine
