// The floor under a live run's cost on this host: what it costs to wake once a millisecond, as the
// machine must to give each timer interrupt on time (the PIT at the music's 1 kHz). Nothing but
// sleeping to absolute deadlines a millisecond apart; the CPU column is the thread's CPU time a
// wake-up. A thousand of them a second cost that many microseconds of CPU a millisecond.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <ctime>

namespace {

void BM_SleepToEachMillisecond(benchmark::State& state) {
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);  // as the live machine sets it
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (auto _ : state) {
    deadline.tv_nsec += 1000000;
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_nsec -= 1000000000;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  }
}
BENCHMARK(BM_SleepToEachMillisecond)->Unit(benchmark::kMicrosecond)->MinTime(5.0)->UseRealTime();

}  // namespace
