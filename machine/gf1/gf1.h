#pragma once
// The GF1 synthesizer of the virtual sound card: registers, 32 voices, 1 MiB of card memory and
// an output ring of rendered frames.
//
// The whole chip is one plain struct (no pointers, no containers, trivially copyable) because it
// lives in memory that all processes of a run share; the functions below are its behaviour.
//
// Ports are given as offsets from the card's base port (0x000..0x10F):
//   +0x000 mix control (write; bit 1 set = line output off = silence; reads give 0xFF)
//   +0x006 IRQ status (read)
//   +0x102 voice select, +0x103 register select
//   +0x104 data low byte / 16-bit data, +0x105 data high byte / 8-bit data
//   +0x107 card memory at the address in registers 0x43/0x44
// A byte written to +0x104 is latched; a 16-bit register takes its new value when the high byte
// arrives at +0x105 (a 16-bit write to +0x104 does both). An 8-bit register takes the byte written
// to +0x105, so a 16-bit write of a whole volume word stores its high byte there.
//
// Output: one stereo frame every (active voices) / 617400 seconds. A voice's sample is interpolated
// linearly between the two card-memory samples around its position, scaled by its 12-bit
// logarithmic volume (piecewise-linear curve, gain (256 + m) / 2^(24 - e) for exponent e and
// mantissa m, volume 0 silent) less the pan attenuation of its side (equal-power law in the same
// log units), and the voices are summed with saturation.
// Output level: a voice at the highest volume (0xFFF), panned hard to one side, playing a
// full-scale 8-bit sample reaches full scale (the sample byte times 256 times the gain). The
// player's loudest volume word (0xDF80, gain 0.246) thus gives four voices panned to one side a
// peak of 32256, and with the player's four-channel pans (6, 8, 8, 6) a peak of about 24700 (-2.4
// dBFS).
//
// Power-on: held in reset (register 0x4C = 0) with the line output off, all voices stopped at
// volume 0, 14 active voices; silent frames keep coming so machine time stays whole.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "machine/timer.h"  // kPitHz, the unit of machine time

namespace machine {

constexpr uint32_t kGf1Voices = 32;
constexpr uint32_t kGf1DramBytes = 1u << 20;
constexpr uint32_t kGf1DramMask = kGf1DramBytes - 1;
constexpr uint32_t kGf1MinActiveVoices = 14;
constexpr uint32_t kGf1VoiceClock = 617400;    // frames per second times active voices
constexpr uint32_t kGf1RingFrames = 1u << 16;  // power of two
constexpr uint32_t kGf1RateMarks = 64;         // power of two

// Control bits shared by the voice control (0x00) and the ramp control (0x0D).
constexpr uint8_t kGf1Stopped = 0x01;
constexpr uint8_t kGf1Stop = 0x02;
constexpr uint8_t kGf1Wave16Bit =
    0x04;  // voice control only (ramp control: rollover, not modelled)
constexpr uint8_t kGf1Loop = 0x08;
constexpr uint8_t kGf1Bidirectional = 0x10;
constexpr uint8_t kGf1IrqEnable = 0x20;
constexpr uint8_t kGf1Decreasing = 0x40;
constexpr uint8_t kGf1IrqPending = 0x80;

// The reset register (0x4C): the chip runs, its DACs give sound, its interrupts reach the card.
constexpr uint8_t kGf1ResetRun = 0x01;
constexpr uint8_t kGf1ResetDacsOn = 0x02;
constexpr uint8_t kGf1ResetIrqsOn = 0x04;
// The mix control port (+0x000): line input and line output switched off.
constexpr uint8_t kGf1MixLineInOff = 0x01;
constexpr uint8_t kGf1MixLineOutOff = 0x02;

// A value that moves between two bounds: the wave position of a voice and its volume ramp are both
// one of these and advance the same way. Each step moves pos by inc toward end (or start when
// decreasing); reaching the bound loops back (keeping the overshoot), reverses (bidirectional), or
// stops there.
struct Gf1Controller {
  int32_t pos;      // wave: address << 9 | 9-bit fraction; ramp: 12-bit volume
  int32_t start;    // lower bound (wave: loop start; ramp: register 0x07 << 4)
  int32_t end;      // upper bound (wave: end, exclusive; ramp: register 0x08 << 4)
  uint16_t inc;     // per step (wave: FC >> 1; ramp: rate bits 5..0)
  uint16_t period;  // frames per step (wave: 1; ramp: 1, 8, 64 or 512)
  uint16_t count;   // frames into the current step
  uint8_t ctrl;     // control bits as above
  uint8_t unused;
};

struct Gf1Voice {
  Gf1Controller wave;
  Gf1Controller ramp;
  uint16_t frequency;  // register 0x01 as written
  uint8_t ramp_rate;   // register 0x06 as written
  uint8_t pan;         // 0 (left) .. 15 (right)
};

// Frames from ring position `frame` on were rendered with `active_voices` voices.
struct Gf1RateMark {
  uint32_t frame;
  uint32_t active_voices;
};

struct Gf1 {
  // Port state.
  uint8_t mix_control;
  uint8_t voice_select;
  uint8_t register_select;
  uint8_t data_latch;
  // Global registers.
  uint8_t reset;  // 0x4C: bit 0 run, bit 1 DACs on, bit 2 card interrupts
  uint8_t dma_control;
  uint8_t timer_control;
  uint8_t timer1_count;
  uint8_t timer2_count;
  uint8_t sampling_rate;
  uint8_t sampling_control;
  uint8_t joystick_trim;
  uint16_t dma_address;
  uint8_t active_voices;  // 14..32
  uint8_t unused;
  uint32_t dram_address;  // 0x43 (bits 15..0) and 0x44 (bits 23..16) as written

  Gf1Voice voices[kGf1Voices];

  // Machine time: the time of the next frame, in units of 1 / (kPitHz * kGf1VoiceClock)
  // seconds, so that frame periods and PIT ticks are both whole numbers.
  uint64_t next_frame_time;
  uint64_t frames_rendered;  // into the ring since power-on

  // Output ring. Counters run freely modulo 2^32 and are read and written with atomic_ref:
  // ring_write and mark_write by the producer, ring_read and mark_read by the consumer.
  alignas(64) uint32_t ring_write;
  uint32_t mark_write;
  uint32_t ring_voices;     // producer: active voices of the frames it is writing
  uint64_t frames_lost;     // frames rendered while the ring was full, not kept
  uint32_t lost_marks;      // rate changes not recorded because the mark ring was full
  alignas(64) uint32_t ring_read;
  uint32_t mark_read;
  uint32_t reader_voices;  // consumer: active voices of the frames at ring_read
  Gf1RateMark marks[kGf1RateMarks];
  alignas(64) int16_t ring[kGf1RingFrames * 2];

  alignas(64) uint8_t dram[kGf1DramBytes];
};

static_assert(std::is_trivially_copyable_v<Gf1>);
static_assert(std::is_standard_layout_v<Gf1>);

// Power-on state; `now_pit_ticks` is the machine time of the first frame.
void Gf1PowerOn(Gf1&, uint64_t now_pit_ticks = 0);

// Port access; offset = port - base.
void Gf1Out8(Gf1&, uint16_t offset, uint8_t value);
void Gf1Out16(Gf1&, uint16_t offset, uint16_t value);
uint8_t Gf1In8(Gf1&, uint16_t offset);
uint16_t Gf1In16(Gf1&, uint16_t offset);

// Active voices (14..32) and the frame rate 617400 / active voices in whole Hz, rounded down
// (20 voices: 30870 Hz; 16 voices: 38587 Hz).
uint32_t Gf1ActiveVoices(const Gf1&);
uint32_t Gf1FrameRate(const Gf1&);
constexpr uint32_t Gf1FrameRateFor(uint32_t active_voices) {
  return kGf1VoiceClock / active_voices;
}

// Mixes the next `frames` frames into `stereo` (left, right interleaved), advancing voices and
// ramps. Independent of machine time: for tests and tools that drive the chip frame by frame.
void Gf1Render(Gf1&, int16_t* stereo, size_t frames);

// The number of frames (counted from power-on, rendered or not) whose time point lies before
// `pit_ticks`: frame k of a stretch at n voices lies at k * n / 617400 s, and the bookkeeping is
// exact, so nothing drifts. For a time before the next frame it counts back at the present rate.
uint64_t Gf1FramesBefore(const Gf1&, uint64_t pit_ticks);
// Whether Gf1FramesBefore(pit_ticks) is at least `frames` (1 or more) past the frames rendered,
// without its division: a question asked at every platform call.
inline bool Gf1FramesDue(const Gf1& g, uint64_t pit_ticks, uint64_t frames) {
  // Frames past the rendered ones are due from next_frame_time on, one a period.
  const uint64_t period = uint64_t{g.active_voices} * kPitHz;
  return pit_ticks * kGf1VoiceClock > g.next_frame_time + (frames - 1) * period;
}
// Renders into the output ring every frame whose time point lies before `now_pit_ticks`, that is
// up to Gf1FramesBefore. Earlier times than already rendered do nothing. When the ring is full the
// frames are still rendered (voices move on and time stays right) but not kept: they are counted
// in Gf1FramesLost. Single producer: whoever runs the machine.
void Gf1CatchUp(Gf1&, uint64_t now_pit_ticks);
// Renders the next `frames` frames into the ring, moving the chip's time on by as much; a caller
// that must not lose frames renders no more than the ring has room for.
void Gf1RenderFrames(Gf1&, uint64_t frames);

// Consumer side of the ring: takes up to `max_frames` frames, all at one frame rate; stops early
// where the active-voice count changes. Stores that count in `*active_voices` when given.
size_t Gf1TakeFrames(Gf1&, int16_t* stereo, size_t max_frames, uint32_t* active_voices = nullptr);
// The same without copying: points `*stereo` at up to `max_frames` frames in the ring (all at one
// rate, up to the ring's end) and gives their count; they stay there until Gf1DropFrames passes
// them on to the producer.
size_t Gf1PeekFrames(Gf1&, const int16_t** stereo, size_t max_frames,
                     uint32_t* active_voices = nullptr);
void Gf1DropFrames(Gf1&, size_t frames);
size_t Gf1QueuedFrames(Gf1&);
uint64_t Gf1FramesLost(Gf1&);

}  // namespace machine
