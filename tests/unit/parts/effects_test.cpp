#include "parts/effects/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The cues' promised movements, seen in the picture's pixels (palette entries), not its colours:
// each effect's cue against the same run without it, a few frames after the cue.
constexpr int kCueFrame = 10;

int PixelsThatDiffer(const Frame& a, const Frame& b) {
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
  return count;
}

// The fire's entries climb with the heat (black, ember, flame, white): the sum of them.
long Heat(const Frame& f) {
  long sum = 0;
  for (uint8_t p : f.pixels) sum += p;
  return sum;
}

// Pixels that are not their row's background (the starfield's glow is one entry a row).
int PointsOverTheBackground(const Frame& f) {
  int count = 0;
  for (int y = 0; y < 200; ++y) {
    std::map<uint8_t, int> seen;
    for (int x = 0; x < 320; ++x) ++seen[f.pixels[y * 320 + x]];
    int most = 0;
    for (const auto& [entry, n] : seen) most = std::max(most, n);
    count += 320 - most;
  }
  return count;
}

// Horizontal neighbours on the two sides of the rotozoomer's tile edges (entries below 128 are
// the first colour of the tiles, from 128 the second): fewer when the picture is zoomed in.
int TileEdges(const Frame& f) {
  int count = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 1; x < 320; ++x)
      count += (f.pixels[y * 320 + x] < 128) != (f.pixels[y * 320 + x - 1] < 128);
  return count;
}

struct MotionCase {
  const char* name;
  const Effect* effect;
  int16_t cue;
  int frames_after;
  // How the picture with the cue must differ from the one without it.
  bool (*moved)(const Frame& cued, const Frame& plain);
};

void PrintTo(const MotionCase& c, std::ostream* out) {
  *out << c.name;
}

bool PixelsMoved(const Frame& cued, const Frame& plain) {
  return PixelsThatDiffer(cued, plain) > 64000 / 20;
}
// For a sparse picture: most of its points are elsewhere.
bool PointsMoved(const Frame& cued, const Frame& plain) {
  return PixelsThatDiffer(cued, plain) > PointsOverTheBackground(plain) / 2;
}
bool Hotter(const Frame& cued, const Frame& plain) {
  return Heat(cued) > Heat(plain) * 11 / 10;
}
bool MorePoints(const Frame& cued, const Frame& plain) {
  return PointsOverTheBackground(cued) > PointsOverTheBackground(plain) * 3 / 2;
}
// The tunnel's texture colours are the low four bits of its entries; each texture has its own set.
std::set<int> TextureColours(const Frame& f) {
  std::set<int> colours;
  for (uint8_t p : f.pixels) colours.insert(p & 15);
  return colours;
}
bool OtherTexture(const Frame& cued, const Frame& plain) {
  const std::set<int> before = TextureColours(plain);
  for (int colour : TextureColours(cued))
    if (!before.count(colour)) return true;  // a colour the first texture does not have
  return false;
}
bool ZoomedIn(const Frame& cued, const Frame& plain) {
  return TileEdges(cued) < TileEdges(plain) * 9 / 10;
}

class CueMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(CueMotion, ThePictureMovesAsTheEffectPromises) {
  const MotionCase& c = GetParam();
  const int frames = kCueFrame + c.frames_after;
  const Frame plain = Render(*c.effect, frames);
  const Frame cued = Render(*c.effect, frames, {{kCueFrame, c.cue}});
  EXPECT_TRUE(c.moved(cued, plain)) << "pixels that differ: " << PixelsThatDiffer(cued, plain);
}

const MotionCase kMotionCases[] = {
    {"FireFlaresToWhiteHeatAtCue10", &parts::kFire, parts::kCueFlash, 8, Hotter},
    {"FireFlaresAtCue20", &parts::kFire, parts::kCueAccent, 8, Hotter},
    {"StarfieldWarpsAtCue10", &parts::kStarfield, parts::kCueFlash, 4, MorePoints},
    {"StarfieldWarpsAtASchemeCue", &parts::kStarfield, parts::kCueSchemeB, 4, MorePoints},
    {"StarfieldRollTurnsAroundAtCue20", &parts::kStarfield, parts::kCueAccent, 20, PointsMoved},
    {"RotozoomerPunchesTheZoomInAtCue10", &parts::kRotozoomer, parts::kCueFlash, 3, ZoomedIn},
    {"RotozoomerTurnReversesAtCue20", &parts::kRotozoomer, parts::kCueAccent, 20, PixelsMoved},
    {"TunnelPushesAtCue10", &parts::kTunnel, parts::kCueFlash, 6, PixelsMoved},
    {"TunnelFlightReversesAtCue20", &parts::kTunnel, parts::kCueAccent, 20, PixelsMoved},
    {"TunnelTakesAnotherTextureAtASchemeCue", &parts::kTunnel, parts::kCueSchemeA, 1, OtherTexture},
    {"ScrollerWaveLeapsAtCue20", &parts::kScroller, parts::kCueAccent, 6, PixelsMoved},
};

INSTANTIATE_TEST_SUITE_P(Parts, CueMotion, ::testing::ValuesIn(kMotionCases),
                         [](const ::testing::TestParamInfo<MotionCase>& info) {
                           return std::string(info.param.name);
                         });

// The plasma's colours cycle through its table; cue 20 turns the cycling around, so once the
// accent flash has faded the table runs backwards: k frames after the cue it shows what it showed
// k frames before it.
TEST(CueMotionPlasma, Cue20TurnsTheColourCyclingAround) {
  constexpr int kCue = 40, kAfter = 24;
  const Frame before = Render(parts::kPlasma, kCue - kAfter + 1);
  const Frame after = Render(parts::kPlasma, kCue + kAfter + 1, {{kCue + 1, parts::kCueAccent}});
  EXPECT_EQ(after.Levels(), before.Levels());
}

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
