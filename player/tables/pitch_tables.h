#pragma once
// The pitch and waveform tables: the period of every note at every finetune, the note of a
// period, and the vibrato's half sine wave. Constant data built into the player.
#include <cstdint>

namespace player::tables {

constexpr int kFinetuneRows = 16;
constexpr int kNotes = 36;
constexpr int kLowestNote = 0;    // the highest period of a row: the channel's high period limit
constexpr int kHighestNote = 35;  // the lowest period of a row: the channel's low period limit
// Bytes between two finetune rows; a channel keeps its row as this offset (FinetuneRow).
constexpr uint16_t kFinetuneRowBytes = kNotes * 2;

// Rows 0..7 are finetune 0..+7, rows 8..15 finetune -8..-1; columns are notes 0..35.
inline constexpr uint16_t PeriodTable[kFinetuneRows][kNotes] = {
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

// NoteTable: for each period p from 0 to 856, twice the largest note whose period in row 0 is p
// or more (doubled: a byte offset into a row of 16-bit periods). Between two notes a period maps
// to the lower one; periods up to 113 map to note 35.
constexpr int kNoteTablePeriods = 857;
struct NoteTableData {
  uint8_t entries[kNoteTablePeriods];
  constexpr uint8_t operator[](int period) const { return entries[period]; }
};
constexpr NoteTableData MakeNoteTable() {
  NoteTableData table{};
  for (int p = 0; p < kNoteTablePeriods; ++p) {
    int note = 0;
    for (int n = 0; n < kNotes; ++n)
      if (PeriodTable[0][n] >= p) note = n;
    table.entries[p] = uint8_t(2 * note);
  }
  return table;
}
inline constexpr NoteTableData NoteTable = MakeNoteTable();

// SineTable: entry i = 255 * sin(i * pi / 32), rounded; one half wave for the vibrato.
constexpr int kSineEntries = 32;
struct SineTableData {
  uint8_t entries[kSineEntries];
  constexpr uint8_t operator[](int i) const { return entries[i]; }
};
constexpr double SineOf(double x) {  // Taylor series; |x| <= pi/2 here, far inside its accuracy
  double term = x, sum = x;
  for (int k = 1; k < 14; ++k) {
    term *= -x * x / double((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}
constexpr SineTableData MakeSineTable() {
  constexpr double kPi = 3.14159265358979323846;
  SineTableData table{};
  for (int i = 0; i < kSineEntries; ++i) {
    // sin(i*pi/32) = sin((32-i)*pi/32): fold onto the rising quarter where the series is exact.
    int folded = i <= 16 ? i : 32 - i;
    table.entries[i] = uint8_t(int(255.0 * SineOf(folded * kPi / 32) + 0.5));
  }
  return table;
}
inline constexpr SineTableData SineTable = MakeSineTable();

static_assert(NoteTable[113] == 70 && NoteTable[114] == 68 && NoteTable[856] == 0);
static_assert(NoteTable[0] == 70 && NoteTable[340] == 30 && NoteTable[339] == 32);
static_assert(SineTable[0] == 0 && SineTable[1] == 25 && SineTable[16] == 255 &&
              SineTable[31] == 25 && SineTable[8] == 180);

// The note (0..35) of a period. The table covers 0..856; the higher periods of negative finetunes
// (862..907) and cells with periods up to 4095 read as note 0, the lowest note, which for a
// negative finetune is the period itself.
constexpr int NoteOfPeriod(uint16_t period) {
  return period < kNoteTablePeriods ? NoteTable[period] / 2 : kLowestNote;
}

// The finetune row of a sample's finetune byte: only the low nibble is a finetune, so a byte above
// 15 uses its low nibble (the tables have 16 rows).
constexpr int FinetuneRowOfSample(uint16_t finetune_byte) {
  return finetune_byte & 0x0F;
}

// The finetune row a channel keeps as a byte offset into PeriodTable (ChannelState::FinetuneRow).
constexpr int FinetuneRowAtOffset(uint16_t row_offset) {
  return row_offset / kFinetuneRowBytes % kFinetuneRows;
}

}  // namespace player::tables
