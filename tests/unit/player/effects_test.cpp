// Every effect, driven through real row and effect ticks from a tiny module: one channel's rows,
// and the value of one field of its record right after each tick (speed 6: six ticks a row).
#include "player_fixture.h"

namespace {

using namespace player_test;
using player::ChannelState;

using Field = int (*)(const ChannelState&);
int Period(const ChannelState& c) {
  return c.Period;
}
int Frequency(const ChannelState& c) {
  return c.Frequency;
}
int Volume(const ChannelState& c) {
  return c.Volume;
}
int VoiceAction(const ChannelState& c) {
  return c.VoiceAction;
}
int StartOffset(const ChannelState& c) {
  return c.StartOffset;
}
int EffectParam(const ChannelState& c) {
  return c.EffectParam;
}
int NotePeriod(const ChannelState& c) {
  return c.NotePeriod;
}
int Sample(const ChannelState& c) {
  return c.Sample;
}

// The frequency-control value of a period: its rate in Hz over 30.3, rounded.
int F(int period) {
  int hundredfold = 3579364 / period * 100;
  return hundredfold / 3030 + (hundredfold % 3030 >= 1515 ? 1 : 0);
}

struct EffectCase {
  const char* name;
  std::vector<const char*> rows;  // channel 0, from row 0
  Field field;
  int first_tick;             // 1 is the first row's tick 0
  std::vector<int> expected;  // after that tick and the ones following
  uint8_t finetune = 0;
  int sample_length = 2000;  // sample 1's bytes
};

void PrintTo(const EffectCase& c, std::ostream* os) {
  *os << c.name;
}

class EffectTicksTest : public PlayerTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EffectTicksTest, FieldAfterEachTick) {
  const EffectCase& c = GetParam();
  modfile::Module mod = OnePatternModule(c.sample_length);
  mod.samples[0].finetune = c.finetune;
  mod.samples[2] = {.name = "loop", .data = std::vector<int8_t>(1200, 3), .volume = 20,
                    .loop_start = 512, .loop_length = 512};
  for (size_t row = 0; row < c.rows.size(); ++row) mod.patterns[0].Set(int(row), 0, c.rows[row]);
  Play(mod);
  if (c.first_tick > 1) RunTicks(c.first_tick - 1);
  std::vector<int> seen;
  for (const ChannelState& state : ChannelAfterTicks(int(c.expected.size())))
    seen.push_back(c.field(state));
  EXPECT_EQ(seen, c.expected);
}

// clang-format off
// Tick 1 is row 0's tick 0, tick 7 row 1's, tick 13 row 2's.
const EffectCase kCases[] = {
    // 0xy arpeggio: base, +x, +y from tick 1 on; tick 0 keeps the note's frequency.
    {"Arpeggio", {"C-2 01 047"}, Frequency, 1, {F(428), F(339), F(285), F(428), F(339), F(285)}},
    {"ArpeggioLeavesItsLastFrequencyOnAnEmptyEffect",
     {"C-2 01 047", "--- 00 000", "--- 00 C30"}, Frequency, 6,
     {F(285), F(285), F(285), F(285), F(285), F(285), F(285), F(428)}},
    // Negative finetune: the prepared base note is one below the played one.
    {"ArpeggioAtNegativeFinetune", {"C-2 01 0C0"}, Frequency, 1,
     {F(453), F(240), F(480), F(480), F(240), F(480)}, 8},
    // Note 0 at negative finetune (period 907) lies above the note table: it reads as note 0.
    {"ArpeggioFromThePeriodAboveTheNoteTable", {"C-1 01 0C1"}, Frequency, 1,
     {F(907), F(453), F(856), F(907), F(453), F(856)}, 8},
    // Steps past note 35 play note 35, the top of the sample's row: A-3 is note 33, G-3 note 31.
    {"ArpeggioPastTheTopHoldsTheTopNote", {"A-3 01 047"}, Frequency, 1,
     {F(127), F(113), F(113), F(127), F(113), F(113)}},
    {"ArpeggioOneStepPastTheTopHoldsTheTopNote", {"G-3 01 035"}, Frequency, 1,
     {F(143), F(120), F(113), F(143), F(120), F(113)}},
    {"ArpeggioPastTheTopAtFinetunePlus7", {"A-3 01 037"}, Frequency, 1,
     {F(121), F(108), F(108), F(121), F(108), F(108)}, 7},
    {"PortaUp", {"C-2 01 110"}, Period, 1, {428, 412, 396, 380, 364, 348}},
    {"PortaUpStopsAtTheLowLimit", {"A-3 01 105"}, Period, 1, {127, 122, 117, 113, 113, 113}},
    {"PortaUpOnACutChannelJumpsToTheLowLimit", {"C-2 01 EC1", "--- 00 101"}, Period, 7,
     {0, 113, 113}},
    {"PortaDownStopsAtTheHighLimit", {"B-1 01 2FF"}, Period, 1, {453, 708, 856, 856, 856, 856}},
    {"PortaDownOnACutChannelClimbsFromTheParameter", {"C-2 01 EC1", "--- 00 210"}, Period, 7,
     {0, 16, 32, 48}},
    {"PortaZeroRewritesTheFrequencyFromThePeriod", {"C-2 01 448", "--- 00 100"}, Frequency, 6,
     {F(414), F(414), F(428), F(428)}},
    {"TonePortamentoSlidesToTheNoteWithoutRestart", {"C-2 01 000", "D-2 00 310"}, Period, 7,
     {428, 412, 396, 381, 381, 381, 381}},
    {"TonePortamentoDoesNotRestartTheNote", {"C-2 01 000", "D-2 00 310"}, VoiceAction, 7, {0}},
    {"TonePortamentoSetsTheTarget", {"C-2 01 000", "D-2 00 310"}, NotePeriod, 7, {381}},
    {"TonePortamentoUpwards", {"D-2 01 000", "C-2 00 320"}, Period, 7, {381, 413, 428, 428}},
    {"TonePortamentoZeroBeforeAnySpeedDoesNotSlide", {"C-2 01 000", "D-2 00 300"}, Period, 7,
     {428, 428, 428}},
    {"TonePortaVolumeSlideUsesTheRememberedSpeed",
     {"C-2 01 000", "E-2 00 305", "--- 00 500"}, Period, 12,
     {403, 403, 398, 393, 388}},
    {"Vibrato", {"C-2 01 448"}, Frequency, 1, {F(428), F(422), F(417), F(414), F(413), F(414)}},
    {"VibratoBothHalves", {"C-2 01 48F"}, Frequency, 1,
     {F(428), F(407), F(399), F(407), F(428), F(449)}},
    {"VibratoLeavesThePeriod", {"C-2 01 48F"}, Period, 1, {428, 428, 428, 428}},
    // The swing is held between the row's limits: depth 15 at speed 8 swings by 21, 29, 21, 0,
    // 21, 29 ... below the period first, then above it.
    {"VibratoBelowTheLowLimitHoldsIt", {"B-3 01 48F"}, Frequency, 1,
     {F(113), F(113), F(113), F(113), F(113), F(134)}},
    {"VibratoBelowTheLowLimitAtFinetunePlus7", {"B-3 01 48F"}, Frequency, 1,
     {F(108), F(108), F(108), F(108), F(108), F(129)}, 7},
    {"VibratoAboveTheHighLimitHoldsIt", {"C-1 01 48F", "--- 00 400"}, Frequency, 1,
     {F(856), F(835), F(827), F(835), F(856), F(856), F(856), F(856), F(856)}},
    {"VibratoAboveTheHighLimitAtFinetuneMinus8", {"C-1 01 48F", "--- 00 400"}, Frequency, 1,
     {F(907), F(886), F(878), F(886), F(907), F(907), F(907), F(907), F(907)}, 8},
    // A new note starts the wave from its beginning: depth 8 swings by 6, 11, 14, 15, 14 ...
    {"VibratoStartsAgainAtANewNote", {"C-2 01 448", "D-2 00 400"}, Frequency, 7,
     {F(381), F(375), F(370), F(367), F(366), F(367)}},
    {"VibratoStartsAgainAtADelayedNote", {"C-2 01 448", "D-2 00 ED1", "--- 00 400"}, Frequency, 13,
     {F(381), F(375), F(370)}},
    {"VibratoRemembersSpeedAndDepth",
     {"C-2 01 448", "--- 00 420", "--- 00 406", "--- 00 400"}, EffectParam, 1,
     {0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x26, 0x26, 0x26,
      0x26, 0x26, 0x26, 0x26}},
    {"TonePortaVolumeSlideCountsBothNibbles", {"C-2 01 000", "--- 00 553"}, Volume, 7,
     {48, 50, 52, 54, 56, 58}},
    {"VibratoVolumeSlideCountsBothNibbles", {"C-2 01 448", "--- 00 635"}, Volume, 7,
     {48, 46, 44, 42, 40, 38}},
    {"VibratoVolumeSlideGoesOnWithTheVibrato", {"C-2 01 448", "--- 00 610"}, Frequency, 7,
     {F(414), F(417), F(422), F(428)}},
    {"TonePortaVolumeSlideStopsAt63", {"C-2 01 000", "--- 00 5F0"}, Volume, 7,
     {48, 63, 63, 63}},
    {"VibratoVolumeSlideStopsAt0", {"C-2 01 000", "--- 00 60F"}, Volume, 7,
     {48, 33, 18, 3, 0, 0}},
    {"VolumeSlideUpStopsAt63", {"C-2 01 000", "--- 00 AF0"}, Volume, 7, {48, 63, 63, 63}},
    {"VolumeSlideUpTakesXFirst", {"C-2 01 000", "--- 00 A53"}, Volume, 7,
     {48, 53, 58, 63, 63, 63}},
    {"VolumeSlideDown", {"C-2 01 000", "--- 00 A0F"}, Volume, 7, {48, 33, 18, 3, 0, 0}},
    {"SampleOffset", {"C-2 01 904"}, StartOffset, 1, {0x400}},
    {"SampleOffsetPastTheEndPlaysTheLastByte", {"C-2 01 9FF"}, StartOffset, 1, {1999}},
    {"SampleOffsetOnAnEmptySampleStaysAtItsStart", {"C-2 02 904"}, StartOffset, 1, {0}},
    // An offset of exactly the sample's length lies past its last byte, which it then plays.
    {"SampleOffsetAtExactlyTheEndPlaysTheLastByte", {"C-2 01 904"}, StartOffset, 1, {1023}, 0,
     1024},
    {"SampleOffsetOneBeforeTheEndIsTaken", {"C-2 01 904"}, StartOffset, 1, {1024}, 0, 1025},
    // A looped sample ends at its loop's end (sample 3: 1200 bytes looping from 512 for 512).
    {"SampleOffsetAtExactlyTheLoopEndPlaysItsLastByte", {"C-2 03 904"}, StartOffset, 1, {1023}},
    {"SetVolume", {"C-2 01 C20", "--- 00 C40", "--- 00 CFF"}, Volume, 1,
     {32, 32, 32, 32, 32, 32, 63, 63, 63, 63, 63, 63, 63}},
    {"FinePortaUpOnceAtTickZero", {"C-2 01 E12", "A-3 00 E1F"}, Period, 1,
     {426, 426, 426, 426, 426, 426, 113}},
    {"FinePortaDownStopsAtTheHighLimit", {"B-1 01 E23", "C-1 00 E25"}, Period, 1,
     {456, 456, 456, 456, 456, 456, 856}},
    {"FineVolumeUpAndDown", {"C-2 01 EA5", "--- 00 EAF", "--- 00 EB9"}, Volume, 1,
     {53, 53, 53, 53, 53, 53, 63, 63, 63, 63, 63, 63, 54}},
    {"FineVolumeDownStopsAtZero", {"C-2 01 C05", "--- 00 EB9"}, Volume, 7, {0, 0}},
    {"RetriggerEverySecondTick", {"C-2 01 E92"}, VoiceAction, 1, {2, 0, 2, 0, 2, 0}},
    {"RetriggerZeroNeverRestarts", {"C-2 01 E90"}, VoiceAction, 1, {2, 0, 0, 0, 0, 0}},
    {"NoteCut", {"C-2 01 EC2"}, Period, 1, {428, 428, 0, 0, 0, 0}},
    {"NoteCutStopsTheVoice", {"C-2 01 EC2"}, Frequency, 1, {F(428), F(428), 0, 0}},
    {"NoteCutZeroCutsNothing", {"C-2 01 EC0"}, Period, 1, {428, 428, 428, 428, 428, 428}},
    {"NoteCutPastTheRowCutsNothing", {"C-2 01 EC6"}, Period, 1, {428, 428, 428, 428, 428, 428}},
    // A cut leaves the volume, the sample, the note and the voice alone: only the pitch stops.
    {"NoteCutLeavesTheVolume", {"C-2 01 C20", "--- 00 EC2"}, Volume, 7, {32, 32, 32, 32, 32, 32}},
    {"NoteCutLeavesTheSample", {"C-2 01 000", "--- 00 EC1"}, Sample, 7, {1, 1, 1}},
    {"NoteCutLeavesTheNote", {"C-2 01 000", "--- 00 EC1"}, NotePeriod, 7, {428, 428, 428}},
    {"NoteCutLeavesTheVoiceRunning", {"C-2 01 000", "--- 00 EC1"}, VoiceAction, 7, {0, 0, 0}},
    // A later note without a sample number plays the channel's sample at its finetune, restarted,
    // at the volume the channel had before the cut (not the sample's 48).
    {"ANoteAfterACutRestartsTheVoice", {"C-2 01 C20", "--- 00 EC1", "D-2 00 000"}, VoiceAction,
     13, {2}},
    {"ANoteAfterACutKeepsTheVolume", {"C-2 01 C20", "--- 00 EC1", "D-2 00 000"}, Volume, 13,
     {32, 32}},
    {"ANoteAfterACutPlaysAtTheSamplesFinetune", {"C-2 01 000", "--- 00 EC1", "D-2 00 000"},
     Frequency, 12, {0, F(401), F(401)}, 9},
    {"NoteDelayStartsTheNoteAtItsTick", {"C-2 01 ED2"}, VoiceAction, 1, {0, 0, 2, 0, 0, 0}},
    {"NoteDelaySetsThePeriodAtItsTick", {"C-2 01 ED2"}, Period, 1, {0, 0, 428, 428}},
    {"NoteDelayZeroHoldsTheNoteForTheWholeRow", {"C-2 01 ED0"}, VoiceAction, 1,
     {0, 0, 0, 0, 0, 0}},
    {"NoteDelayPastTheRowHoldsTheNoteBack", {"C-2 01 ED6"}, VoiceAction, 1, {0, 0, 0, 0, 0, 0, 0}},
    {"EffectsFrom7OnPlayThePlainPeriod", {"C-2 01 448", "--- 00 712", "--- 00 8FF"}, Frequency,
     6, {F(414), F(428), F(428), F(428), F(428), F(428), F(428), F(428)}},
    {"NoteCutAndDelayKeepTheLastFrequency", {"C-2 01 448", "--- 00 EC5"}, Frequency, 6,
     {F(414), F(414), F(414), F(414), F(414), F(414), 0}},
    {"NoteDelayWithoutANoteRestartsTheLastNote", {"C-2 01 000", "--- 00 ED3"}, VoiceAction, 7,
     {0, 0, 0, 2, 0}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(PlayerEffects, EffectTicksTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using SpeedTest = PlayerTest;

TEST_F(SpeedTest, SpeedParametersSetTheTicksPerRow) {
  struct Case {
    const char* cell;
    uint16_t speed;
  };
  const Case cases[] = {
      {"--- 00 F00", 6}, {"--- 00 F1F", 31}, {"--- 00 F03", 3}, {"--- 00 F01", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    modfile::Module mod = OnePatternModule(100);
    mod.patterns[0].Set(0, 0, c.cell);
    Play(mod);
    RunTicks(1);
    EXPECT_EQ(player::Speed, c.speed);
    RunTicks(c.speed - 1);
    EXPECT_EQ(player::CurrentRow, 0);
    RunTicks(1);
    EXPECT_EQ(player::CurrentRow, 1);  // the new speed holds from its own row on
    player::UnloadModule();
  }
}

TEST_F(SpeedTest, TempoParametersSetTheIncrement) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"--- 00 F20", 12}, {"--- 00 FFF", 102}, {"--- 00 F21", 13}, {"--- 00 F7D", 50}};
  for (const auto& [cell, ticks] : cases) {
    SCOPED_TRACE(cell);
    modfile::Module mod = OnePatternModule(100);
    mod.patterns[0].Set(0, 0, cell);
    Play(mod);
    RunTicks(1);
    EXPECT_EQ(player::TempoIncrement, uint32_t((uint64_t(ticks) << 32) / 1000));
    EXPECT_EQ(player::Speed, 6);
    player::UnloadModule();
  }
}

}  // namespace
