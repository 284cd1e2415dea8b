// The voice passes: exact port sequences for a note start, a restart, a sample switch, a sample
// offset and a muted channel, on a 4-channel module (sample 1: 1000 bytes at card address 0,
// volume 48; sample 2: 400 bytes at 1001, volume 40, looping from 100 for 200 bytes).
#include <algorithm>

#include "player_fixture.h"

namespace {

using namespace player_test;

constexpr uint32_t kSample2 = 1001;
constexpr uint16_t kC2 = 276, kD2 = 310;  // frequency values of periods 428 and 381

class VoicePassesTest : public PlayerTest {
 protected:
  void PlayRows(std::vector<const char*> rows) {
    modfile::Module mod = OnePatternModule(1000);
    mod.samples[1] = {.name = "loop",
                      .data = std::vector<int8_t>(400, 5),
                      .volume = 40,
                      .loop_start = 100,
                      .loop_length = 200};
    for (size_t row = 0; row < rows.size(); ++row) mod.patterns[0].Set(int(row), 0, rows[row]);
    Play(mod);
  }
  // The card accesses of the next interrupt, after running `before` interrupts first.
  static Trace TraceOfInterrupt(int before = 0) {
    RunInterrupts(uint64_t(before));
    machine::StartPortRecording();
    RunInterrupts(1);
    machine::StopPortRecording();
    return CardAccesses();
  }
};

// Voices 1 to 3 with nothing to do: the volume written as it stands, the frequency 0.
Trace IdleVoices() {
  Trace t;
  for (uint8_t voice = 1; voice < 4; ++voice) {
    t += Select(voice);
    t += Reg8(0x0D, 3);
    t += Reg16(0x09, 0x4E20);
    t += Reg16(0x01, 0);
  }
  return t;
}
Trace SelectVoices(uint8_t first) {
  Trace t;
  for (uint8_t voice = first; voice < 4; ++voice) t += Select(voice);
  return t;
}

TEST_F(VoicePassesTest, ANoteStartFadesRepositionsRampsUpAndStarts) {
  PlayRows({"C-2 01 000"});
  Trace fade = Select(0);
  fade += Ramp(Level(0), 0x4E20);
  fade += SelectVoices(1);
  EXPECT_EQ(TraceOfInterrupt(24), fade);  // the 4th interrupt after the tick at 21

  Trace pass = Select(0);
  pass += Reg8(0x00, 3);
  pass += Delay();
  pass += Address(0x0A, 0);
  pass += Delay();
  pass += Address(0x04, 1000);  // loop end: the sample's end
  pass += Address(0x02, 0);     // loop start
  pass += Reg8(0x00, 3);
  pass += Ramp(Level(0), Level(48));
  pass += Reg16(0x01, kC2);
  pass += IdleVoices();
  pass += Select(0);
  pass += Reg8(0x00, 0);  // plays once
  pass += Delay();
  pass += SelectVoices(1);
  EXPECT_EQ(TraceOfInterrupt(), pass);
  EXPECT_EQ(player::Channels[0].OutVolume, 48);
  EXPECT_EQ(player::Channels[0].VoiceAction, 0);
  EXPECT_EQ(player::SubTick, 16);  // 1 << ChannelCount: no pass again before the next tick
}

TEST_F(VoicePassesTest, ARestartWithTheSameSampleKeepsTheLoopPoints) {
  PlayRows({"C-2 01 000", "D-2 01 000"});
  RunInterrupts(140);
  Trace fade = Select(0);
  fade += Ramp(Level(48), 0x4E20);
  fade += SelectVoices(1);
  EXPECT_EQ(TraceOfInterrupt(4), fade);
  Trace pass = Select(0);
  pass += Reg8(0x00, 3);
  pass += Delay();
  pass += Address(0x0A, 0);
  pass += Delay();
  pass += Ramp(Level(0), Level(48));
  pass += Reg16(0x01, kD2);
  pass += IdleVoices();
  pass += Select(0);
  pass += Reg8(0x00, 0);
  pass += Delay();
  pass += SelectVoices(1);
  EXPECT_EQ(TraceOfInterrupt(), pass);
}

// The sample number again without a note only sets the sample's volume back: the voice plays on,
// so nothing fades it (a fade here would be heard as a dip, every time a module uses the idiom).
TEST_F(VoicePassesTest, TheSameSampleAgainWithoutANoteFadesNothingAndRampsToItsVolume) {
  PlayRows({"C-2 01 C20", "--- 01 000"});
  RunInterrupts(140);
  EXPECT_EQ(TraceOfInterrupt(4), SelectVoices(0));  // the fade pass: nothing to fade
  Trace pass = Select(0);
  pass += Ramp(Level(32), Level(48));  // from the set volume to the sample's, not from silence
  pass += Reg16(0x01, kC2);
  pass += IdleVoices();
  pass += SelectVoices(0);
  EXPECT_EQ(TraceOfInterrupt(), pass);
  EXPECT_EQ(player::Channels[0].OutVolume, 48);
}

// Another sample without a note, and the same sample with a note, are faded before the voice moves.
class FadeBeforeAMoveTest : public VoicePassesTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(FadeBeforeAMoveTest, TheFadePassRampsTheVoiceToSilence) {
  PlayRows({"C-2 01 C20", GetParam()});
  RunInterrupts(140);
  Trace fade = Select(0);
  fade += Ramp(Level(32), 0x4E20);
  fade += SelectVoices(1);
  EXPECT_EQ(TraceOfInterrupt(4), fade);
}

INSTANTIATE_TEST_SUITE_P(Rows, FadeBeforeAMoveTest,
                         ::testing::Values("--- 02 000", "C-2 01 000"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "AnotherSample"
                                                              : "TheSameSampleWithANote");
                         });

struct SwitchCase {
  const char* name;
  const char* cell;
  uint32_t playing;   // card address the voice plays at
  uint16_t position;  // offset in the new sample it goes on from
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class SampleSwitchTest : public VoicePassesTest,
                         public ::testing::WithParamInterface<SwitchCase> {};

// The running voice moves to the new sample, its loop and its mode, without a restart.
TEST_P(SampleSwitchTest, TheVoiceGoesOnInTheNewSample) {
  const SwitchCase& c = GetParam();
  PlayRows({"C-2 01 000", c.cell});
  RunInterrupts(144);
  StandInCard::playing_address = c.playing;
  Trace pass = Select(0);
  pass += {"out 8 103 8A", Access(false, 16, 0x104, AddressHigh(c.playing)),
           "out 8 103 8B", Access(false, 16, 0x104, AddressLow(c.playing))};
  pass += Address(0x0A, kSample2 + c.position);
  pass += Delay();
  pass += Address(0x04, kSample2 + 300);
  pass += Address(0x02, kSample2 + 100);
  pass += Reg8(0x00, 8);  // looped
  pass += Delay();
  pass += Ramp(Level(0), Level(40));  // faded one interrupt before
  pass += Reg16(0x01, kC2);
  pass += IdleVoices();
  pass += SelectVoices(0);
  EXPECT_EQ(TraceOfInterrupt(1), pass);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SampleSwitchTest,
    ::testing::Values(SwitchCase{"SameDistanceFromTheStart", "--- 02 000", 250, 250},
                      SwitchCase{"ClippedToTheNewEnd", "--- 02 000", 350, 299},
                      SwitchCase{"AnOffsetOnTheRowWins", "--- 02 901", 250, 256}),
    [](const auto& info) { return std::string(info.param.name); });

// Sample 3 is empty (never uploaded, so at card address 0): the voice stands at its start
// rather than 0xFFFF bytes past it.
TEST_F(VoicePassesTest, ASwitchToAnEmptySampleStandsAtItsStart) {
  PlayRows({"C-2 01 000", "--- 03 000"});
  RunInterrupts(144);
  StandInCard::playing_address = 250;
  Trace pass = TraceOfInterrupt(1);
  Trace position = Select(0);
  position += {"out 8 103 8A", Access(false, 16, 0x104, AddressHigh(250)),
               "out 8 103 8B", Access(false, 16, 0x104, AddressLow(250))};
  position += Address(0x0A, 0);
  EXPECT_NE(std::search(pass.begin(), pass.end(), position.begin(), position.end()), pass.end());
}

TEST_F(VoicePassesTest, ASampleWithoutANoteOnAFreshChannelStartsAtTheSampleStart) {
  PlayRows({"--- 02 000"});
  RunInterrupts(25);
  Trace pass = Select(0);
  pass += Address(0x0A, kSample2);
  pass += Delay();
  pass += Address(0x04, kSample2 + 300);
  pass += Address(0x02, kSample2 + 100);
  pass += Reg8(0x00, 8);
  pass += Delay();
  pass += Ramp(Level(0), Level(40));
  pass += Reg16(0x01, 0);  // no note yet: the voice stands
  pass += IdleVoices();
  pass += SelectVoices(0);
  EXPECT_EQ(TraceOfInterrupt(), pass);
}

TEST_F(VoicePassesTest, ASampleOffsetWithoutANoteMovesTheVoiceWithoutARestart) {
  PlayRows({"C-2 01 000", "--- 00 902"});
  RunInterrupts(144);
  Trace fade = Select(0);
  fade += Ramp(Level(48), 0x4E20);
  fade += SelectVoices(1);
  EXPECT_EQ(TraceOfInterrupt(), fade);
  Trace pass = Select(0);
  pass += Address(0x0A, 512);
  pass += Delay();
  pass += Ramp(Level(0), Level(48));
  pass += Reg16(0x01, kC2);
  pass += IdleVoices();
  pass += SelectVoices(0);
  EXPECT_EQ(TraceOfInterrupt(), pass);
}

TEST_F(VoicePassesTest, AMutedChannelIsDrivenToSilenceAtEveryTickAndComesBack) {
  PlayRows({"C-2 01 000"});
  RunInterrupts(26);
  player::ChannelMask = 0xFE;
  Trace muted = Select(0);
  muted += Ramp(Level(48), 0x4E20);
  muted += Reg16(0x01, kC2);
  muted += IdleVoices();
  muted += SelectVoices(0);
  EXPECT_EQ(TraceOfInterrupt(19), muted);  // the voice pass of the tick at 41
  EXPECT_EQ(player::Channels[0].OutVolume, 0);
  EXPECT_EQ(player::Channels[0].Volume, 48);
  EXPECT_EQ(TraceOfInterrupt(19), muted);  // and again at the next tick

  player::ChannelMask = 0xFF;
  Trace back = Select(0);
  back += Reg8(0x0D, 3);
  back += Reg16(0x09, Level(48));
  back += Reg16(0x01, kC2);
  back += IdleVoices();
  back += SelectVoices(0);
  EXPECT_EQ(TraceOfInterrupt(19), back);
}

// The volume written between two volumes: straight into the volume register (after stopping any
// ramp) when their card words share the high byte, a ramp when they do not. Words of the card's
// volume table: 28 0xCFA0, 29 0xD040, 30 0xD0C0, 31 0xD150, 32 0xD1A0, 33 0xD230.
struct VolumeChangeCase {
  const char* name;
  const char* from_cell;
  const char* to_cell;
  Trace volume;  // what the voice pass writes for it
};

void PrintTo(const VolumeChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class VolumeChangeTest : public VoicePassesTest,
                         public ::testing::WithParamInterface<VolumeChangeCase> {};

TEST_P(VolumeChangeTest, SameHighByteIsWrittenDirectlyElseRamped) {
  const VolumeChangeCase& c = GetParam();
  PlayRows({c.from_cell, c.to_cell});
  RunInterrupts(145);  // row 1's tick is the 141st interrupt, its voice pass the 146th
  Trace pass = Select(0);
  pass += c.volume;
  pass += Reg16(0x01, kC2);
  pass += IdleVoices();
  pass += SelectVoices(0);
  EXPECT_EQ(TraceOfInterrupt(), pass);
  EXPECT_EQ(player::Channels[0].OutVolume, player::Channels[0].Volume);
}

Trace Direct(uint16_t word) {
  Trace t = Reg8(0x0D, 3);
  t += Reg16(0x09, word);
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, VolumeChangeTest,
    ::testing::Values(VolumeChangeCase{"Up29To30", "C-2 01 C1D", "--- 00 C1E", Direct(0xD0C0)},
                      VolumeChangeCase{"Down30To29", "C-2 01 C1E", "--- 00 C1D", Direct(0xD040)},
                      VolumeChangeCase{"Up31To32", "C-2 01 C1F", "--- 00 C20", Direct(0xD1A0)},
                      VolumeChangeCase{"Down32To31", "C-2 01 C20", "--- 00 C1F", Direct(0xD150)},
                      VolumeChangeCase{"Up28To29", "C-2 01 C1C", "--- 00 C1D", Ramp(0xCFA0, 0xD040)},
                      VolumeChangeCase{"Down33To32", "C-2 01 C21", "--- 00 C20", Ramp(0xD230, 0xD1A0)},
                      VolumeChangeCase{"Up0To1", "C-2 01 C00", "--- 00 C01", Ramp(0x4E20, 0x98D0)}),
    [](const auto& info) { return std::string(info.param.name); });

// A note cut stops the voice's pitch and nothing else: the voice keeps its volume. A note given
// later without a sample number restarts the channel's sample at the volume it had, so it is heard.
TEST_F(VoicePassesTest, ACutVoiceKeepsItsVolumeAndALaterNoteIsHeardAtIt) {
  PlayRows({"C-2 01 C20", "--- 00 EC1", "D-2 00 000"});
  RunInterrupts(165);  // the cut's tick is the 161st interrupt
  Trace cut = Select(0);
  cut += Direct(Level(32));
  cut += Reg16(0x01, 0);
  cut += IdleVoices();
  cut += SelectVoices(0);
  EXPECT_EQ(TraceOfInterrupt(), cut);
  EXPECT_EQ(player::Channels[0].OutVolume, 32);

  Trace fade = Select(0);  // row 2's tick is the 261st interrupt
  fade += Ramp(Level(32), 0x4E20);
  fade += SelectVoices(1);
  EXPECT_EQ(TraceOfInterrupt(98), fade);
  Trace pass = Select(0);
  pass += Reg8(0x00, 3);
  pass += Delay();
  pass += Address(0x0A, 0);
  pass += Delay();
  pass += Address(0x04, 1000);  // sample 1 is still new to the channel (no sample before it)
  pass += Address(0x02, 0);
  pass += Reg8(0x00, 3);
  pass += Ramp(Level(0), Level(32));
  pass += Reg16(0x01, kD2);
  pass += IdleVoices();
  pass += Select(0);
  pass += Reg8(0x00, 0);
  pass += Delay();
  pass += SelectVoices(1);
  EXPECT_EQ(TraceOfInterrupt(), pass);
  EXPECT_EQ(player::Channels[0].OutVolume, 32);
}

TEST_F(VoicePassesTest, EightChannelsScaleTheVolumeAndLeaveSubTickAt256) {
  modfile::Module mod = OnePatternModule(1000, "8CHN");
  mod.patterns[0].Set(0, 7, "C-2 01 C3F");
  Play(mod);
  RunInterrupts(25);
  machine::StartPortRecording();
  RunInterrupts(1);
  Trace all = CardAccesses();
  Trace ramp = Ramp(Level(0), Level(63, 32));
  EXPECT_NE(std::search(all.begin(), all.end(), ramp.begin(), ramp.end()), all.end());
  EXPECT_EQ(player::SubTick, 256);
}

}  // namespace
