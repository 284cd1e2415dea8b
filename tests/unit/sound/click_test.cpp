// The player fades a voice to its lowest volume before it moves it to a new position (FadePass,
// one interrupt before VoicePass), so the jump in the waveform is not heard as a click.
//
// The bound: the fade ramps down by 63 volume units a frame (rate 0x3F) and VoicePass comes one
// timer interrupt (30.87 frames) after FadePass; the ramp's first step comes in the frame after
// its start, so when the position jumps the volume has fallen by at least 29 x 63 units (from
// 0xDF8 to at most 0x6D5, about -55 dB: the fade to the lowest volume would take 37 frames, and
// VoicePass does not wait for its end). A jump from +A to -A of the
// full-volume waveform is then at most 2 A x gain(that volume) / gain(full). Apart from the jump,
// no step from one frame to the next may exceed the ramp's own largest step (63 units at the top
// of the curve), which is the fade itself.
#include <gtest/gtest.h>

#include "player/tables/card_tables.h"
#include "player/timer.h"
#include "tests/unit/sound/sound_support.h"
#include "tools/modfile/song_walk.h"

namespace {

using namespace sound_test;

constexpr int kRampRate = 63;          // volume units a frame at rate 0x3F
constexpr int kFadeSteps = 29;         // ramp steps between FadePass and VoicePass, at least
constexpr int kFullVolume = 0xDF8;     // VolumeTable[63] as 12 bits
constexpr int kLowestVolume = 0x4E0;   // where the fade stops (ramp bound of VolumeTable[0])
constexpr int kPans[2] = {6, 15 - 6};  // channel 0 at pan 6: steps from left, from right
constexpr int kRestartRow = 8;

struct RestartCase {
  const char* name;
  const char* cell;                // on channel 0 at row 8, after a note on row 0
  std::vector<int> restart_ticks;  // ticks of the row at which the voice is moved
  friend void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
};

class FadeBeforeRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(FadeBeforeRestart, GivesNoClick) {
  const RestartCase& c = GetParam();
  // Sample 2: 512 bytes at -127, then a loop of 512 bytes at +127. By row 8 the voice is in the
  // loop at +127; each restart sends it back into the -127 part: the largest jump there is.
  modfile::Module mod;
  mod.samples[0] = modfile::Sample{.name = "silence", .data = Constant(8, 0)};
  std::vector<int8_t> data = Constant(512, -127);
  const std::vector<int8_t> high = Constant(512, 127);
  data.insert(data.end(), high.begin(), high.end());
  mod.samples[1] = Looped(data, 512, 512);
  mod.samples[2] = Looped(Constant(64, -127));
  mod.patterns.push_back(PatternOf({{0, 0, "C-2 02 000"}, {kRestartRow, 0, c.cell}}));
  mod.orders = {0};
  const Rendered r = Render(mod, 1.5);

  const double tick = 4294967296.0 / player::TempoIncrementFor(50) * kInterruptSeconds;
  const size_t row_start = Frames(kRestartRow * 6 * tick);
  for (int side : {kLeft, kRight}) {
    const std::vector<double> x = r.Side(side);
    const double full = x[row_start - 10];  // the +127 loop at full volume
    ASSERT_GT(full, 1000);
    const int top = kFullVolume - PanAttenuation(kPans[side]);
    const double largest_ramp_step = full * (Gain(top) - Gain(top - kRampRate)) / Gain(top) + 1;
    const int faded = std::max(kLowestVolume, kFullVolume - kFadeSteps * kRampRate);
    const double largest_jump =
        2 * full * Gain(faded - PanAttenuation(kPans[side])) / Gain(top) + 1;

    // From the tick through the fade, the move and the ramp back up (the waveform's own step from
    // -127 to +127, 60 ms on, lies outside).
    for (int restart_tick : c.restart_ticks) {
      const size_t from = row_start + Frames(restart_tick * tick);
      const size_t to = from + Frames((player::kVoicePassSubTick + 1) * kInterruptSeconds) + 45;
      int jumps = 0;
      for (size_t i = from; i < to; ++i) {
        const double step = std::abs(x[i] - x[i - 1]);
        EXPECT_LE(step, largest_ramp_step)
            << "frame " << i - from << " after tick " << restart_tick;
        if (x[i - 1] > 0 && x[i] < 0) {  // the voice moved from the +127 loop into the -127 part
          ++jumps;
          EXPECT_LE(step, largest_jump) << "jump at frame " << i - from;
          EXPECT_LE(Decibels(step / (2 * full)), -34.0) << "against the jump without a fade";
        }
      }
      EXPECT_EQ(jumps, 1) << (side == kLeft ? "left" : "right") << ", tick " << restart_tick;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Restarts, FadeBeforeRestart,
                         testing::Values(RestartCase{"SameSample", "C-2 02 000", {0}},
                                         RestartCase{"NewSample", "C-2 03 000", {0}},
                                         RestartCase{"SampleOffsetWithoutNote", "--- 00 901", {0}},
                                         RestartCase{"Retrigger", "C-2 02 E94", {0, 4}}),
                         [](const testing::TestParamInfo<RestartCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
