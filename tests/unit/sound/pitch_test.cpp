// A note played by the player sounds at the pitch its FrequencyTable value gives on the card:
// FC x (617400 / 20) / 1024 sample frames a second. The chip ignores bit 0 of FC, so odd entries
// play as FC & ~1.
#include <gtest/gtest.h>

#include "player/tables/card_tables.h"
#include "tests/unit/documented_tables.h"
#include "tests/unit/sound/sound_support.h"

namespace {

using namespace sound_test;

constexpr int kCycle = 32;  // sample frames per cycle of the test tone

struct NoteCase {
  const char* name;
  const char* note;
  uint8_t finetune;
  friend void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }
};

class NotePitch : public testing::TestWithParam<NoteCase> {};

TEST_P(NotePitch, SoundsAtTheRateOfItsFrequencyControl) {
  const NoteCase& c = GetParam();
  modfile::Module mod;
  mod.samples[0] = Looped(SineCycle(kCycle));
  mod.samples[0].finetune = c.finetune;
  mod.patterns.push_back(PatternOf({{0, 0, (std::string(c.note) + " 01 000").c_str()}}));
  mod.orders = {0};
  const Rendered r = Render(mod, 1.5);

  // The player plays the note at its sample's finetune.
  const uint16_t period = test_support::kPeriods[c.finetune][modfile::NoteNumber(c.note)];
  const uint16_t fc = player::tables::FrequencyTable[period];
  ASSERT_GT(fc, 0);
  const double expected = (fc & ~1) * kCardRate / 1024 / kCycle;
  const double measured = ToneFrequency(r.Side(kLeft), Frames(0.1), Frames(1.45));
  // Held to 0.02 % (the measurement is good to about 0.002 %), tighter than the 0.1 % asked, so
  // that counting bit 0 of even the highest odd entry (B-3, 1045: 0.1 % sharp) would show.
  EXPECT_NEAR(measured / expected, 1.0, 0.0002)
      << c.note << " period " << period << " FC " << fc << ": " << measured << " Hz, expected "
      << expected << " Hz";
}

// Low, middle and high notes, even and odd FrequencyTable entries (odd: A-2 465, B-3 1045,
// F#1 185, C-2 at finetune -8 261), and notes at a finetune.
INSTANTIATE_TEST_SUITE_P(
    Notes, NotePitch,
    testing::Values(NoteCase{"LowestC", "C-1", 0}, NoteCase{"MiddleC", "C-2", 0},
                    NoteCase{"MiddleA", "A-2", 0}, NoteCase{"HighC", "C-3", 0},
                    NoteCase{"HighestB", "B-3", 0}, NoteCase{"FSharp1", "F#1", 0},
                    NoteCase{"DSharp3", "D#3", 0}, NoteCase{"CAtFinetunePlus7", "C-2", 7},
                    NoteCase{"CAtFinetuneMinus8", "C-2", 8}),
    [](const testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

}  // namespace
