#include "tools/modgen/instruments.h"

#include <cstdint>
#include <vector>

#include "tools/modgen/synth.h"

namespace modgen {
namespace {

using modfile::Sample;

// Milliseconds to samples at a rate.
constexpr int Ms(int ms, int rate) {
  return ms * rate / 1000;
}

// A sine whose pitch falls from `from_hz` towards `to_hz`, halving the distance every `drop_ms`.
class Sweep {
 public:
  Sweep(int from_hz, int to_hz, int drop_ms, int rate)
      : to_q8_(to_hz * 256),
        span_q8_((from_hz - to_hz) * 256),
        drop_(Ms(drop_ms, rate)),
        rate_(rate) {}
  int32_t Next() {
    const int32_t out = Sine(phase_);
    phase_ += PhaseStep(to_q8_ + (span_q8_ * drop_.Level() >> 30), rate_);
    drop_.Step();
    return out;
  }

 private:
  int64_t to_q8_, span_q8_;
  Decay drop_;
  int rate_;
  uint32_t phase_ = 0;
};

// Drum body: a falling sine with a short noise click, at kRateC2 (played as C-2).
std::vector<int32_t> Drum(int ms, int from_hz, int to_hz, int drop_ms, int decay_ms, int click) {
  const int rate = kRateC2;
  Sweep body(from_hz, to_hz, drop_ms, rate);
  Decay amp(Ms(decay_ms, rate)), click_amp(Ms(2, rate));
  Noise noise(0x6B1C);
  std::vector<int32_t> out;
  for (int i = 0; i < Ms(ms, rate); ++i) {
    const int32_t attack = i < 24 ? i * 32768 / 24 : 32768;  // no step at the very start
    const int64_t level = amp.Level() * attack >> 15;
    out.push_back(Scale(body.Next(), level) + Scale(noise.Next(), click_amp.Level()) * click / 16);
    amp.Step();
    click_amp.Step();
  }
  FadeOut(out, static_cast<int>(out.size()) / 8);
  return out;
}

Sample Kick() {
  return {.name = "kick", .data = Normalize(Drum(260, 150, 42, 20, 70, 6), 124), .volume = 64};
}

Sample Tom() {
  return {.name = "tom", .data = Normalize(Drum(300, 190, 110, 60, 90, 3), 120), .volume = 52};
}

// Noise with its lows removed (the input minus a low-passed copy), at kRateC3.
class BrightNoise {
 public:
  BrightNoise(uint32_t seed, int32_t cut) : noise_(seed), low_(cut) {}
  int32_t Next() {
    const int32_t n = noise_.Next();
    return n - low_.Next(n);
  }

 private:
  Noise noise_;
  LowPass low_;
};

Sample Snare() {
  const int rate = kRateC3;
  Sweep tone(210, 170, 30, rate);
  BrightNoise rattle(0x5A2E, 9000);
  Decay tone_amp(Ms(22, rate)), rattle_amp(Ms(38, rate));
  std::vector<int32_t> out;
  for (int i = 0; i < Ms(160, rate); ++i) {
    out.push_back(Scale(tone.Next(), tone_amp.Level()) * 6 / 10 +
                  Scale(rattle.Next(), rattle_amp.Level()));
    tone_amp.Step();
    rattle_amp.Step();
  }
  FadeOut(out, static_cast<int>(out.size()) / 8);
  return {.name = "snare", .data = Normalize(out, 122), .volume = 56};
}

std::vector<int32_t> Cymbal(uint32_t seed, int ms, int decay_ms) {
  const int rate = kRateC3;
  BrightNoise hiss(seed, 30000);
  Decay amp(Ms(decay_ms, rate));
  std::vector<int32_t> out;
  for (int i = 0; i < Ms(ms, rate); ++i) {
    out.push_back(Scale(hiss.Next(), amp.Level()));
    amp.Step();
  }
  FadeOut(out, static_cast<int>(out.size()) / 8);
  return out;
}

Sample Hat() {
  return {.name = "hat", .data = Normalize(Cymbal(0x4A71, 55, 11), 110), .volume = 26};
}

Sample OpenHat() {
  return {.name = "open hat", .data = Normalize(Cymbal(0x0E4A, 150, 45), 110), .volume = 30};
}

// 4096 bytes at kRateC3: a kick in the first 1024 (so that offset 0x04 leaves a bare cymbal),
// the cymbal's decay to 2048, then 2048 bytes of steady hiss that loop; the score fades it.
Sample Crash() {
  const int rate = kRateC3;
  constexpr int kLoopStart = 2048, kLength = 4096;
  Sweep kick(160, 50, 10, rate);
  BrightNoise hiss(0xC4A5, 20000);
  Decay kick_amp(Ms(12, rate)), hiss_amp(Ms(70, rate));
  std::vector<int32_t> out;
  for (int i = 0; i < kLength; ++i) {
    const int64_t tail = i < kLoopStart ? hiss_amp.Level() : 0;
    // The hiss decays to 35 % and stays there.
    const int64_t level = (int64_t{35} << 30) / 100 + tail * 65 / 100;
    out.push_back(Scale(hiss.Next(), level) + Scale(kick.Next(), kick_amp.Level()));
    if (i < kLoopStart) hiss_amp.Step();
    kick_amp.Step();
  }
  return {.name = "crash",
          .data = Normalize(out, 120),
          .volume = 44,
          .loop_start = kLoopStart,
          .loop_length = kLength - kLoopStart};
}

Sample NoiseLoop() {
  Noise noise(0x9E37);
  LowPass soft(26000);
  std::vector<int32_t> out;
  for (int i = 0; i < 2048; ++i) out.push_back(soft.Next(noise.Next()));
  return {.name = "riser noise",
          .data = Normalize(out, 100),
          .volume = 40,
          .loop_start = 0,
          .loop_length = 2048};
}

// The bass: a 64-byte saw-like cycle (C-2 plays C3). Its first eight cycles are brighter and
// mellow into the looped cycle, like a plucked string.
Sample Bass() {
  constexpr int kCycle = 64, kAttackCycles = 8;
  const std::vector<int32_t> bright =
      Harmonics(kCycle, {1000, 500, 333, 250, 200, 167, 143, 125, 111, 100, 91, 83});
  const std::vector<int32_t> mellow = Harmonics(kCycle, {1000, 520, 260, 120, 50, 20});
  std::vector<int32_t> out;
  const int attack = kCycle * kAttackCycles;
  for (int i = 0; i < attack + kCycle; ++i) {
    const int k = i % kCycle, mix = i < attack ? i : attack;  // mix/attack of the mellow cycle
    out.push_back(
        (bright[k] * static_cast<int64_t>(attack - mix) + mellow[k] * static_cast<int64_t>(mix)) /
        attack);
  }
  return {.name = "bass",
          .data = Normalize(out, 118),
          .volume = 40,
          .finetune = 1,
          .loop_start = attack,
          .loop_length = kCycle};
}

// The lead: one 32-byte cycle of a soft-edged quarter pulse (C-2 plays C4).
Sample Lead() {
  const std::vector<int32_t> cycle =
      Harmonics(32, {1000, 620, 280, 60, -100, -120, -60, 0, 30, 30, 10});
  return {.name = "lead",
          .data = Normalize(cycle, 110),
          .volume = 46,
          .finetune = 1,
          .loop_start = 0,
          .loop_length = 32};
}

Sample Square() {
  std::vector<int32_t> cycle(32);
  for (int i = 0; i < 32; ++i) cycle[static_cast<size_t>(i)] = i < 16 ? 1 : -1;
  return {.name = "square",
          .data = Normalize(cycle, 90),
          .volume = 26,
          .finetune = 1,
          .loop_start = 0,
          .loop_length = 32};
}

// A held chord in one loop: each voice makes a whole number of cycles per loop, so the loop
// has no seam. `cycles` are the voices' cycle counts, the first being the root; `length` is
// chosen so that the root sounds at the played note an octave below C4 (C-2 plays C3).
Sample Pad(const char* name, int length, std::initializer_list<int> cycles) {
  std::vector<int32_t> sum(static_cast<size_t>(length), 0);
  int voice = 0;
  for (int c : cycles) {
    // Each voice a little string-like (falling harmonics); the root louder than the others.
    const std::vector<int32_t> tone = Harmonics(length, {1000, 450, 250, 120, 60}, c);
    const int weight = voice == 0 ? 10 : 7;
    // Start the voices at different points so their peaks do not line up.
    const int shift = voice * length / 7;
    for (int i = 0; i < length; ++i) {
      sum[static_cast<size_t>(i)] += tone[static_cast<size_t>((i + shift) % length)] * weight;
    }
    ++voice;
  }
  return {.name = name,
          .data = Normalize(sum, 100),
          .volume = 34,
          .finetune = 1,
          .loop_start = 0,
          .loop_length = static_cast<uint32_t>(length)};
}

}  // namespace

std::array<Sample, modfile::kMaxSamples> MakeInstruments() {
  std::array<Sample, modfile::kMaxSamples> samples;
  samples[kKick - 1] = Kick();
  samples[kSnare - 1] = Snare();
  samples[kHat - 1] = Hat();
  samples[kOpenHat - 1] = OpenHat();
  samples[kCrash - 1] = Crash();
  samples[kTom - 1] = Tom();
  samples[kBass - 1] = Bass();
  samples[kLead - 1] = Lead();
  // Minor triad in just intonation 10:12:15 plus the octave; major 4:5:6 plus the octave.
  samples[kPadMinor - 1] = Pad("minor pad", 640, {10, 12, 15, 20});
  samples[kPadMajor - 1] = Pad("major pad", 256, {4, 5, 6, 8});
  samples[kSquare - 1] = Square();
  samples[kNoise - 1] = NoiseLoop();
  return samples;
}

}  // namespace modgen
