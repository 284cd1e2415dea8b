// The pitch, waveform and card tables.
#include <gtest/gtest.h>

#include <cmath>

#include "player/tables/card_tables.h"
#include "player/tables/pitch_tables.h"
#include "tests/unit/documented_tables.h"

namespace {

using namespace player::tables;
using test_support::kCardVolumeWords;
using test_support::kPeriods;

TEST(PitchTablesTest, PeriodTableHoldsEveryNoteAtEveryFinetune) {
  for (int row = 0; row < 16; ++row)
    for (int note = 0; note < 36; ++note)
      EXPECT_EQ(PeriodTable[row][note], kPeriods[row][note]) << "row " << row << " note " << note;
}

// Each period 0..856 holds twice the largest note whose finetune-0 period is that period or more.
TEST(PitchTablesTest, NoteTableHoldsTheLowerNoteOfEveryPeriod) {
  for (int p = 0; p <= 856; ++p) {
    int note = 0;
    for (int n = 0; n < 36; ++n)
      if (kPeriods[0][n] >= p) note = n;
    EXPECT_EQ(NoteTable[p], 2 * note) << "period " << p;
  }
}

TEST(PitchTablesTest, PeriodTableCornersAndRows) {
  EXPECT_EQ(PeriodTable[0][0], 856);
  EXPECT_EQ(PeriodTable[0][35], 113);
  EXPECT_EQ(PeriodTable[7][35], 108);
  EXPECT_EQ(PeriodTable[8][0], 907);
  EXPECT_EQ(PeriodTable[8][17], 339);
  EXPECT_EQ(PeriodTable[15][0], 862);
  // Every row falls strictly from note 0 to note 35 and stays within 108..907.
  for (int row = 0; row < kFinetuneRows; ++row) {
    for (int note = 1; note < kNotes; ++note) {
      EXPECT_LT(PeriodTable[row][note], PeriodTable[row][note - 1]) << row << "/" << note;
      EXPECT_GE(PeriodTable[row][note], 108);
    }
    EXPECT_LE(PeriodTable[row][0], 907);
  }
}

TEST(PitchTablesTest, NoteTableMapsPeriodsToTheLowerNote) {
  struct Range {
    int first, last, note;
  };
  const Range ranges[] = {{0, 113, 35},   {114, 120, 34}, {121, 127, 33}, {321, 339, 16},
                          {340, 360, 15}, {763, 808, 1},  {809, 856, 0}};
  for (const Range& r : ranges)
    for (int p = r.first; p <= r.last; ++p) EXPECT_EQ(NoteTable[p], 2 * r.note) << "period " << p;
  // Every period of row 0 reads back as its own note.
  for (int n = 0; n < kNotes; ++n) EXPECT_EQ(NoteTable[PeriodTable[0][n]], 2 * n);
}

TEST(PitchTablesTest, PeriodsAboveTheNoteTableReadAsTheLowestNote) {
  EXPECT_EQ(NoteOfPeriod(856), 0);
  EXPECT_EQ(NoteOfPeriod(862), 0);
  EXPECT_EQ(NoteOfPeriod(907), 0);
  EXPECT_EQ(NoteOfPeriod(4095), 0);
  EXPECT_EQ(NoteOfPeriod(428), 12);
}

TEST(PitchTablesTest, SineTableIsTheRoundedHalfWave) {
  const int rising[] = {0,   25,  50,  74,  98,  120, 142, 162, 180,
                        197, 212, 225, 236, 244, 250, 254, 255};
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(SineTable[i], rising[i]) << i;
  for (int i = 17; i < 32; ++i) EXPECT_EQ(SineTable[i], rising[32 - i]) << i;
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(SineTable[i], int(std::lround(255 * std::sin(i * M_PI / 32)))) << i;
}

// Period p plays at 3579364 / p Hz; the card takes that over 30.3, rounded half up, in integers.
TEST(CardTablesTest, FrequencyTableHoldsEveryPeriodsRate) {
  BuildFrequencyTable();
  for (int p = 0; p <= 908; ++p) {
    uint32_t expected = 0;
    if (p >= 108) {
      uint32_t hundredfold = uint32_t(uint16_t(3579364 / p)) * 100;
      expected = hundredfold / 3030 + (hundredfold % 3030 >= 1515 ? 1 : 0);
    }
    EXPECT_EQ(FrequencyTable[p], expected) << "period " << p;
  }
}

TEST(CardTablesTest, VolumeTableHoldsTheCardsLevels) {
  for (int i = 0; i < 64; ++i) EXPECT_EQ(VolumeTable[i], kCardVolumeWords[i]) << "index " << i;
}

TEST(CardTablesTest, FrequencyTableHasTheTellingEntries) {
  BuildFrequencyTable();
  EXPECT_EQ(FrequencyTable[0], 0);
  EXPECT_EQ(FrequencyTable[107], 0);
  EXPECT_EQ(FrequencyTable[108], 1094);
  EXPECT_EQ(FrequencyTable[113], 1045);
  EXPECT_EQ(FrequencyTable[428], 276);
  EXPECT_EQ(FrequencyTable[856], 138);
  EXPECT_EQ(FrequencyTable[907], 130);
  EXPECT_EQ(FrequencyTable[908], 130);
  // The rate of the period in Hz over 30.3, rounded, everywhere.
  for (int p = 108; p <= 908; ++p)
    EXPECT_NEAR(FrequencyTable[p], (3579364 / p) / 30.3, 0.5 + 1e-9) << p;
}

TEST(CardTablesTest, VolumesScaleAndRoundHalfUp) {
  EXPECT_EQ(ScaledVolume(63, 64), 0xDF80);
  EXPECT_EQ(ScaledVolume(63, 32), 0xD1A0);         // index 32
  EXPECT_EQ(ScaledVolume(63, 48), 0xD890);         // index 47
  EXPECT_EQ(ScaledVolume(1, 32), VolumeTable[1]);  // 0.5 rounds up
  EXPECT_EQ(ScaledVolume(0, 64), 0x4E20);
  for (int i = 1; i < kVolumeLevels; ++i) {
    EXPECT_GT(VolumeTable[i], VolumeTable[i - 1]);
    EXPECT_EQ(VolumeTable[i] & 0xF, 0);
  }
}

}  // namespace
