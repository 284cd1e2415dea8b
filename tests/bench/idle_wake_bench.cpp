// How soon a program waiting idle on the live clock gets what it waits for: a loop polling the VGA
// status for the retrace while the timer runs at 1 kHz, as the demo's parts do. Reports, over the
// frames of one run, how late the retrace was seen after its start and how late each timer
// interrupt came after its edge (median, 99th percentile, worst, in microseconds), the frames whose
// retrace the loop missed, and the status reads a frame took (a spinning wait takes tens of
// thousands).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/vga.h"
#include "platform/interrupts.h"
#include "platform/ports.h"

namespace {

constexpr uint16_t kDivisor = 1193;
std::vector<int64_t> interrupt_ns;

uint32_t Handler() {
  interrupt_ns.push_back(machine::MonotonicNs());
  platform::Out8(0x20, 0x20);
  return 0;
}

double Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return double(v[std::min(v.size() - 1, size_t(p * double(v.size())))]) / 1000;
}

void BM_RetraceWaitLive(benchmark::State& state) {
  machine::Boot(machine::BootOptions{machine::ClockMode::kLive});
  machine::SetKeyInput(-1);
  platform::SetVector(8, platform::MakeHandler(Handler));
  platform::Out8(0x43, 0x36);
  platform::Out8(0x40, uint8_t(kDivisor));
  platform::Out8(0x40, uint8_t(kDivisor >> 8));
  const uint64_t start = machine::Now();
  interrupt_ns.clear();
  std::vector<int64_t> retrace_late;
  int64_t reads = 0, frames = 0, missed = 0;
  uint64_t last_frame = 0;
  for (auto _ : state) {
    while (platform::In8(0x3DA) & 8) ++reads;
    while (!(platform::In8(0x3DA) & 8)) ++reads;
    const int64_t seen = machine::MonotonicNs();
    const uint64_t frame = machine::FrameAt(machine::Now()).frame;
    retrace_late.push_back(seen - machine::LiveDeadlineNs(machine::RetraceStart(frame)));
    if (frames && frame > last_frame + 1) missed += int64_t(frame - last_frame - 1);
    last_frame = frame;
    ++frames;
  }
  std::vector<int64_t> interrupt_late;
  for (size_t i = 0; i < interrupt_ns.size(); ++i)
    interrupt_late.push_back(interrupt_ns[i] - machine::LiveDeadlineNs(start + (i + 1) * kDivisor));
  state.counters["retrace_late_median_us"] = Percentile(retrace_late, 0.5);
  state.counters["retrace_late_p99_us"] = Percentile(retrace_late, 0.99);
  state.counters["retrace_late_worst_us"] = Percentile(retrace_late, 1.0);
  state.counters["interrupt_late_median_us"] = Percentile(interrupt_late, 0.5);
  state.counters["interrupt_late_p99_us"] = Percentile(interrupt_late, 0.99);
  state.counters["interrupt_late_worst_us"] = Percentile(interrupt_late, 1.0);
  state.counters["interrupts_owed_late"] = double(machine::State().timer_interrupts_late);
  state.counters["frames_missed"] = double(missed);
  state.counters["reads_per_frame"] = frames ? double(reads) / double(frames) : 0;
}
BENCHMARK(BM_RetraceWaitLive)->Iterations(700)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
