// Levels of the player's voices on the card: the volume ramp that starts a note, the stereo
// position of each channel and of effect samples, and how quiet volume 0 is.
//
// Voices the music does not use sit at the lowest volume (-67 dB, not silence) holding the byte at
// card address 0, so the modules here start card memory with a silent sample.
#include <gtest/gtest.h>

#include "machine/gus_card.h"
#include "machine/machine.h"
#include "player/fx_samples.h"
#include "player/player.h"
#include "player/tables/card_tables.h"
#include "tests/unit/sound/sound_support.h"

namespace {

using namespace sound_test;
using player::tables::VolumeTable;

modfile::Sample Silence() {
  return modfile::Sample{.name = "silence", .data = Constant(8, 0)};
}

// A module whose sample 2 is a looped constant at full scale, with `cells` in one pattern.
modfile::Module ConstantToneModule(std::initializer_list<Placed> cells, const char* tag = "M.K.",
                                   int channels = 4) {
  modfile::Module mod;
  mod.tag = tag;
  mod.samples[0] = Silence();
  mod.samples[1] = Looped(Constant(64, 127));
  mod.patterns.push_back(PatternOf(cells, channels));
  mod.orders = {0};
  return mod;
}

// The level a looped constant of 127 reaches at a 12-bit volume on the side `steps` pan positions
// away from the voice: the card's curve less the pan law.
double Level(int volume12, int steps) {
  return 127 * 256 * Gain(volume12 - PanAttenuation(steps));
}

struct RampCase {
  const char* name;
  const char* cell;  // the note and its volume
  int volume_index;  // VolumeTable index the player sends
  friend void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }
};

class NoteRamp : public testing::TestWithParam<RampCase> {};

// A new note starts from the lowest volume (0x4E0 after the fade) and ramps up by 63 each frame
// (rate 0x3F) to the high byte of its volume word: ceil((end - 0x4E0) / 63) frames.
TEST_P(NoteRamp, TakesTheFramesTheRateGives) {
  const RampCase& c = GetParam();
  const Rendered r = Render(ConstantToneModule({{0, 0, c.cell}}), 0.1);
  const std::vector<double> left = r.Side(kLeft);

  const int end = (VolumeTable[c.volume_index] >> 8) << 4;
  const int expected = (end - 0x4E0 + 62) / 63;
  const size_t onset = FirstChange(left);
  ASSERT_LT(onset, left.size());
  const double top = Level(end, 6);  // channel 0 sits at pan 6: left is 6 steps from it
  size_t reached = onset;
  while (reached < left.size() && left[reached] < top - 1) ++reached;
  ASSERT_LT(reached, left.size()) << "never reached " << top;
  // The voice pass sets the position (the onset) a moment before it starts the ramp: the ramp's
  // first step comes a frame later.
  EXPECT_NEAR(double(reached - (onset + 1)), double(expected), 1.0);
  // Rising all the way, one step a frame.
  for (size_t i = onset + 2; i <= reached; ++i) EXPECT_GT(left[i], left[i - 1]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Volumes, NoteRamp,
                         testing::Values(RampCase{"Full", "C-2 02 C40", 63},
                                         RampCase{"Half", "C-2 02 C20", 32},
                                         RampCase{"Low", "C-2 02 C08", 8}),
                         [](const testing::TestParamInfo<RampCase>& info) {
                           return std::string(info.param.name);
                         });

struct PanCase {
  const char* tag;
  int channels;
  std::vector<int> pans;  // the player's pan for each channel
  friend void PrintTo(const PanCase& c, std::ostream* os) { *os << c.tag; }
};

class ChannelPan : public testing::TestWithParam<PanCase> {};

// Each channel sits where the player's pan table puts it, with the card's equal-power law.
TEST_P(ChannelPan, PutsEachChannelOnItsSide) {
  const PanCase& c = GetParam();
  for (int ch = 0; ch < c.channels; ++ch) {
    const Rendered r = Render(ConstantToneModule({{0, ch, "C-2 02 000"}}, c.tag, c.channels), 0.1);
    const size_t at = Frames(0.09);  // after the second tick has set the full volume word
    // Volume 63 scaled by the channel count's VolumeScale (64, 48, 32) and rounded.
    const int scale = c.channels == 4 ? 64 : c.channels == 6 ? 48 : 32;
    const int v = Volume12(VolumeTable[(63 * scale + 32) >> 6]);
    const int pan = c.pans[size_t(ch)];
    EXPECT_NEAR(r.At(at, kLeft), Level(v, pan), 1.0) << c.tag << " channel " << ch;
    EXPECT_NEAR(r.At(at, kRight), Level(v, 15 - pan), 1.0) << c.tag << " channel " << ch;
    const int louder = pan < 7 ? kLeft : kRight;  // the table has no centre (7) for a channel
    EXPECT_GT(r.At(at, louder), r.At(at, 1 - louder)) << "channel " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, ChannelPan,
                         testing::Values(PanCase{"M.K.", 4, {6, 8, 8, 6}},
                                         PanCase{"6CHN", 6, {6, 6, 8, 8, 8, 6}},
                                         PanCase{"8CHN", 8, {6, 6, 8, 8, 8, 8, 6, 6}}),
                         [](const testing::TestParamInfo<PanCase>& info) {
                           return std::to_string(info.param.channels) + "Channels";
                         });

// The sample playback interface takes any pan: 0 and 15 put the sound on one side only.
TEST(EffectSamplePan, ZeroAndFifteenPutTheSoundOnOneSide) {
  for (uint16_t pan : {0, 15}) {
    machine::Boot(machine::BootOptions{machine::ClockMode::kVirtual});
    player::StartPlayer();
    *player::PlayerInfo.Port = machine::GusBasePort();
    player::ResetPlayer();
    std::vector<uint8_t> bytes(64, 127);
    bytes[0] = 0;  // card address 0, which the idle voices hold
    const uint16_t handle = player::UploadFxSample(bytes.data(), 64, 63, 1, 63, 0);
    ASSERT_NE(handle, player::kNoFxHandle);
    player::PlayFxSample(handle, 8363, pan, 8);
    machine::Spend(machine::kPitHz / 10);
    machine::CatchUpGus();
    machine::Gf1& chip = machine::GusChip();
    std::vector<int16_t> frames(2 * machine::Gf1QueuedFrames(chip));
    size_t taken = 0;  // the reset changes the frame rate: the ring hands out each rate apart
    while (size_t n =
               machine::Gf1TakeFrames(chip, frames.data() + 2 * taken, frames.size() / 2 - taken))
      taken += n;
    frames.resize(2 * taken);
    ASSERT_GT(taken, 2000u);

    const int heard = pan == 0 ? kLeft : kRight;
    double heard_peak = 0, other_peak = 0;
    for (size_t i = 1000; i < frames.size() / 2; ++i) {
      heard_peak = std::max(heard_peak, std::abs(double(frames[2 * i + heard])));
      other_peak = std::max(other_peak, std::abs(double(frames[2 * i + 1 - heard])));
    }
    EXPECT_NEAR(heard_peak, Level(Volume12(VolumeTable[63]), 0), 1.0) << "pan " << pan;
    EXPECT_EQ(other_peak, 0.0) << "pan " << pan;
  }
}

struct QuietCase {
  const char* name;
  uint8_t sample_volume;
  std::vector<Placed> cells;
  friend void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }
};

class VolumeZero : public testing::TestWithParam<QuietCase> {};

// A channel at volume 0 gets VolumeTable[0]: at least 60 dB below full scale.
TEST_P(VolumeZero, IsSixtyDecibelsBelowFullScale) {
  const QuietCase& c = GetParam();
  modfile::Module mod;
  mod.samples[0] = Silence();
  std::vector<int8_t> square(64);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 127 : -127;
  mod.samples[1] = Looped(square, 0, 0, c.sample_volume);
  modfile::Pattern p(4);
  for (const Placed& cell : c.cells) p.Set(cell.row, cell.channel, cell.cell);
  mod.patterns.push_back(p);
  mod.orders = {0};
  const Rendered r = Render(mod, 1.5);
  for (int side : {kLeft, kRight}) {
    const double peak = Peak(r.Side(side), Frames(1.0), r.frames());
    EXPECT_LE(Decibels(std::max(peak, 1.0) / 32767), -60.0) << "peak " << peak;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WaysToZero, VolumeZero,
    testing::Values(QuietCase{"SampleVolume", 0, {{0, 0, "C-2 02 000"}}},
                    QuietCase{"SetVolume", 64, {{0, 0, "C-2 02 C00"}}},
                    QuietCase{"SlidDown", 64, {{0, 0, "C-2 02 A0F"}, {1, 0, "--- 00 A0F"}}},
                    QuietCase{"FineSlidDown",
                              64,
                              {{0, 0, "C-2 02 EBF"},
                               {1, 0, "--- 00 EBF"},
                               {2, 0, "--- 00 EBF"},
                               {3, 0, "--- 00 EBF"},
                               {4, 0, "--- 00 EBF"}}}),
    [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

}  // namespace
