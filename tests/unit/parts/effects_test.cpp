#include "parts/effects/effects.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using parts::Colours;
using parts::Effect;

namespace {

struct NamedEffect {
  const char* name;
  const Effect* effect;
};

void PrintTo(const NamedEffect& effect, std::ostream* out) {
  *out << effect.name;
}

const NamedEffect kEffects[] = {
    {"Plasma", &parts::kPlasma},         {"Starfield", &parts::kStarfield},
    {"Tunnel", &parts::kTunnel},         {"Fire", &parts::kFire},
    {"Rotozoomer", &parts::kRotozoomer}, {"Scroller", &parts::kScroller},
};

struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(64000);
  Colours colours{};

  std::vector<uint8_t> Levels() const { return {colours.level, colours.level + 768}; }
  int TotalLevel() const {
    int sum = 0;
    for (uint8_t level : colours.level) sum += level;
    return sum;
  }
};

// Runs an effect from its start: the song moves a row every 8 frames from position 3, row 1, and
// each cue arrives before the frame it is listed with. The last frame is drawn in bands of
// `band_rows`.
Frame Render(const Effect& effect, int frames, const std::map<int, int16_t>& cues = {},
             int band_rows = 20) {
  Frame frame;
  effect.start();
  parts::SongPoint position{3, 1};
  for (int f = 0; f < frames; ++f) {
    auto cue = cues.find(f);
    if (cue != cues.end()) effect.cue(cue->second);
    bool new_row = f > 0 && f % 8 == 0;
    if (new_row) position = parts::AdvanceRows(position, 1);
    effect.step(parts::Moment{uint32_t(f), position, new_row, false}, frame.colours);
  }
  for (int first = 0; first < 200; first += band_rows) {
    int rows = first + band_rows > 200 ? 200 - first : band_rows;
    effect.draw(frame.pixels.data() + first * 320, int16_t(first), int16_t(rows));
  }
  return frame;
}

class EachEffect : public ::testing::TestWithParam<NamedEffect> {};

TEST_P(EachEffect, DrawsADetailedPictureInDacLevels) {
  Frame frame = Render(*GetParam().effect, 30);
  std::set<uint8_t> used(frame.pixels.begin(), frame.pixels.end());
  EXPECT_GE(used.size(), 24u) << "colour entries on screen";
  std::set<std::vector<uint8_t>> shown;
  for (uint8_t entry : used)
    shown.insert({frame.colours.level[3 * entry], frame.colours.level[3 * entry + 1],
                  frame.colours.level[3 * entry + 2]});
  EXPECT_GE(shown.size(), 16u) << "different colours on screen";
  for (int i = 0; i < 768; ++i) ASSERT_LE(frame.colours.level[i], 63) << "byte " << i;
}

TEST_P(EachEffect, MovesFromFrameToFrame) {
  Frame early = Render(*GetParam().effect, 20);
  Frame late = Render(*GetParam().effect, 21);
  EXPECT_NE(early.pixels, late.pixels);
}

TEST_P(EachEffect, StartsAfreshAndDrawsTheSameFrameInAnyBands) {
  const Effect& effect = *GetParam().effect;
  const std::map<int, int16_t> cues = {{3, 10}, {9, 12}, {14, 20}};
  Frame whole = Render(effect, 25, cues, 200);
  Frame again = Render(effect, 25, cues, 20);
  Frame thin = Render(effect, 25, cues, 7);
  EXPECT_EQ(whole.pixels, again.pixels);
  EXPECT_EQ(whole.pixels, thin.pixels);
  EXPECT_EQ(whole.Levels(), again.Levels());
}

TEST_P(EachEffect, FlashCuesLightUpTheColours) {
  const Effect& effect = *GetParam().effect;
  Frame plain = Render(effect, 12);
  Frame white = Render(effect, 12, {{11, parts::kCueFlash}});
  Frame accent = Render(effect, 12, {{11, parts::kCueAccent}});
  EXPECT_GT(white.TotalLevel(), plain.TotalLevel() + 768 * 8) << "cue 10 pulls towards white";
  EXPECT_NE(accent.Levels(), plain.Levels());
  EXPECT_NE(accent.Levels(), white.Levels());
  // The flash dies away again.
  Frame white_later = Render(effect, 60, {{11, parts::kCueFlash}});
  Frame plain_later = Render(effect, 60);
  EXPECT_LT(white_later.TotalLevel() - plain_later.TotalLevel(), 768 * 2);
}

TEST_P(EachEffect, SchemeCuesChangeTheLookForGood) {
  const Effect& effect = *GetParam().effect;
  // Long after the cue, when its flash has faded.
  Frame plain = Render(effect, 60);
  Frame a = Render(effect, 60, {{5, parts::kCueSchemeA}});
  Frame b = Render(effect, 60, {{5, parts::kCueSchemeB}});
  Frame c = Render(effect, 60, {{5, parts::kCueSchemeC}});
  std::set<std::vector<uint8_t>> palettes = {plain.Levels(), a.Levels(), b.Levels(), c.Levels()};
  EXPECT_EQ(palettes.size(), 4u) << "each scheme has colours of its own";
}

TEST_P(EachEffect, PartMarksDipTheScreenTowardsBlack) {
  const Effect& effect = *GetParam().effect;
  Frame plain = Render(effect, 12);
  Frame marked = Render(effect, 12, {{11, parts::kCuePartMark}});
  EXPECT_LT(marked.TotalLevel(), plain.TotalLevel());
}

INSTANTIATE_TEST_SUITE_P(Parts, EachEffect, ::testing::ValuesIn(kEffects),
                         [](const ::testing::TestParamInfo<NamedEffect>& info) {
                           return std::string(info.param.name);
                         });

TEST(Effects, AllSixLookDifferent) {
  std::set<std::vector<uint8_t>> frames, palettes;
  for (const NamedEffect& e : kEffects) {
    Frame frame = Render(*e.effect, 30);
    frames.insert(frame.pixels);
    palettes.insert(frame.Levels());
  }
  EXPECT_EQ(frames.size(), 6u);
  EXPECT_EQ(palettes.size(), 6u);
}

TEST(Effects, BeatsOfTheSongMoveThePicture) {
  // The same frames with the song standing still: the beat-driven motion is missing.
  for (const NamedEffect& e : kEffects) {
    const Effect& effect = *e.effect;
    Frame beating = Render(effect, 40);
    Frame still;
    effect.start();
    for (int f = 0; f < 40; ++f)
      effect.step(parts::Moment{uint32_t(f), {3, 2}, false, false}, still.colours);
    effect.draw(still.pixels.data(), 0, 200);
    EXPECT_TRUE(beating.pixels != still.pixels || beating.Levels() != still.Levels()) << e.name;
  }
}

}  // namespace
