// Speed of the GF1 model: mixing, time catch-up and resampling to 44100 Hz. The "realtime"
// counter says how many seconds of card output one second of computing gives.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "machine/gf1/gf1.h"
#include "machine/sound/resampler.h"

namespace {

using machine::Gf1;

void Write8(Gf1& g, uint8_t reg, uint8_t v) {
  machine::Gf1Out8(g, 0x103, reg);
  machine::Gf1Out8(g, 0x105, v);
}
void Write16(Gf1& g, uint8_t reg, uint16_t v) {
  machine::Gf1Out8(g, 0x103, reg);
  machine::Gf1Out16(g, 0x104, v);
}

// A card with 20 active voices; `playing` of them loop samples of a few KiB at the pitches of
// MOD notes (FC 130..1094), the others sit stopped at the lowest volume as the player leaves them.
std::unique_ptr<Gf1> Card(int playing, bool ramping) {
  auto g = std::make_unique<Gf1>();
  machine::Gf1PowerOn(*g);
  Write8(*g, 0x4C, 1);
  Write8(*g, 0x0E, 0xC0 | 19);
  Write8(*g, 0x4C, 3);
  machine::Gf1Out8(*g, 0x000, 0);
  for (uint32_t a = 0; a < 64 * 1024; ++a) {
    Write16(*g, 0x43, static_cast<uint16_t>(a));
    Write8(*g, 0x44, static_cast<uint8_t>(a >> 16));
    machine::Gf1Out8(
        *g, 0x107,
        static_cast<uint8_t>(std::lround(100 * std::sin(a * 0.05) + 20 * std::sin(a * 0.31))));
  }
  for (int v = 0; v < 20; ++v) {
    machine::Gf1Out8(*g, 0x102, static_cast<uint8_t>(v));
    const uint32_t start = static_cast<uint32_t>(v) * 3000, end = start + 2500 + 97 * v;
    Write8(*g, 0x00, 3);
    Write16(*g, 0x0A, static_cast<uint16_t>(start >> 7));
    Write16(*g, 0x0B, static_cast<uint16_t>(start << 9));
    Write16(*g, 0x02, static_cast<uint16_t>(start >> 7));
    Write16(*g, 0x03, static_cast<uint16_t>(start << 9));
    Write16(*g, 0x04, static_cast<uint16_t>(end >> 7));
    Write16(*g, 0x05, static_cast<uint16_t>(end << 9));
    Write16(*g, 0x01, static_cast<uint16_t>(130 + 48 * v));
    Write8(*g, 0x0C, static_cast<uint8_t>(v % 16));
    Write8(*g, 0x06, ramping ? 0x01 : 0x3F);
    Write16(*g, 0x09, v < playing ? 0xD000 : 0x4E20);
    if (ramping) {
      Write8(*g, 0x07, 0x40);
      Write8(*g, 0x08, 0xF0);
      Write8(*g, 0x0D, 0x18);  // loop the ramp back and forth forever
    }
    Write8(*g, 0x00, v < playing ? 0x08 : 0x03);
  }
  return g;
}

constexpr size_t kFramesPerSecond = 30870;

void SetCounters(benchmark::State& state) {
  const double frames = static_cast<double>(state.iterations()) * kFramesPerSecond;
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["realtime"] =
      benchmark::Counter(frames / kFramesPerSecond, benchmark::Counter::kIsRate);
}

// One second of output per iteration.
void BM_Gf1Render(benchmark::State& state) {
  auto g = Card(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::vector<int16_t> out(2 * kFramesPerSecond);
  for (auto _ : state) {
    machine::Gf1Render(*g, out.data(), kFramesPerSecond);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state);
}
BENCHMARK(BM_Gf1Render)
    ->ArgNames({"playing", "ramping"})
    ->Args({0, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({20, 0})
    ->Args({20, 1});

// As the machine drives it: a catch-up before each of a timer interrupt's port accesses (1 ms apart
// here, with 30 accesses per millisecond), taking the frames out as a sink would.
void BM_Gf1CatchUpEveryAccess(benchmark::State& state) {
  auto g = Card(8, false);
  std::vector<int16_t> out(2 * 4096);
  uint64_t now = 0;
  for (auto _ : state) {
    for (int ms = 0; ms < 1000; ++ms) {
      for (int access = 0; access < 30; ++access) machine::Gf1CatchUp(*g, now + access);
      now += 1193;
      machine::Gf1TakeFrames(*g, out.data(), 4096);
    }
  }
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 1000 * 1193 / 1193182, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Gf1CatchUpEveryAccess);

void BM_ResampleTo44100(benchmark::State& state) {
  auto g = Card(8, false);
  std::vector<int16_t> in(2 * kFramesPerSecond);
  machine::Gf1Render(*g, in.data(), kFramesPerSecond);
  machine::Resampler r(machine::kGf1VoiceClock, 20, 44100);
  std::vector<int16_t> out;
  out.reserve(2 * 50000);
  for (auto _ : state) {
    out.clear();
    r.Push(in.data(), kFramesPerSecond, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state);
}
BENCHMARK(BM_ResampleTo44100);

}  // namespace
