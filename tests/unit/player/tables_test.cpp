// The pitch, waveform and card tables.
#include <gtest/gtest.h>

#include <cmath>

#include "player/tables/card_tables.h"
#include "player/tables/pitch_tables.h"

namespace {

using namespace player::tables;

// The period of every note at every finetune, rows in the order of the finetune nibble.
constexpr uint16_t kPeriods[16][36] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
};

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
  const uint16_t levels[64] = {
      0x4E20, 0x98D0, 0xA1A0, 0xA6A0, 0xABA0, 0xB010, 0xB280, 0xB4A0, 0xB700, 0xB930, 0xBB50,
      0xBD90, 0xBFB0, 0xC0D0, 0xC1E0, 0xC300, 0xC3F0, 0xC500, 0xC610, 0xC6F0, 0xC7E0, 0xC8E0,
      0xC9E0, 0xCAF0, 0xCBC0, 0xCCE0, 0xCDC0, 0xCEB0, 0xCFA0, 0xD040, 0xD0C0, 0xD150, 0xD1A0,
      0xD230, 0xD2C0, 0xD320, 0xD380, 0xD410, 0xD480, 0xD4E0, 0xD550, 0xD5C0, 0xD630, 0xD6A0,
      0xD720, 0xD790, 0xD810, 0xD890, 0xD900, 0xD990, 0xD9D0, 0xDA50, 0xDAD0, 0xDB20, 0xDBB0,
      0xDBF0, 0xDC80, 0xDCD0, 0xDD60, 0xDDB0, 0xDE40, 0xDE90, 0xDF30, 0xDF80,
  };
  for (int i = 0; i < 64; ++i) EXPECT_EQ(VolumeTable[i], levels[i]) << "index " << i;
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
