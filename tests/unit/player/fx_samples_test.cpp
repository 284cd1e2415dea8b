// Effect samples: the stack in card memory, the table's limits and the voice sequence.
#include "player/fx_samples.h"

#include "machine/machine.h"
#include "player_fixture.h"

namespace {

using namespace player_test;

using FxSamplesTest = PlayerTest;

const uint8_t kBytes[16] = {0x00, 0x10, 0x80, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST_F(FxSamplesTest, SamplesStackUpInCardMemoryAndTheNewestIsReleased) {
  machine::StartPortRecording();
  EXPECT_EQ(player::UploadFxSample(kBytes, 10, 40, 0, 0, 0x80), 0);
  EXPECT_EQ(player::UploadFxSample(kBytes, 8, 40, 0, 0, 0), 1);
  EXPECT_EQ(player::FxDramAddress[0], 0u);
  EXPECT_EQ(player::FxDramAddress[1], 12u);
  EXPECT_EQ(player::DramTop, 24u);
  auto memory = CardMemoryWrites();
  EXPECT_EQ(memory[0], 0x80);  // unsigned data turned signed
  EXPECT_EQ(memory[3], 0x7F);
  EXPECT_EQ(memory[12 + 3], 0xFF);  // signed data as it is
  player::ReleaseFxSample();
  EXPECT_EQ(player::FxSampleCount, 1);
  EXPECT_EQ(player::DramTop, 12u);
  player::ReleaseFxSample();
  player::ReleaseFxSample();  // nothing held: nothing happens
  EXPECT_EQ(player::FxSampleCount, 0);
  EXPECT_EQ(player::DramTop, 0u);
}

TEST_F(FxSamplesTest, TheTableHolds64AndRefusesLengthsOutsideItsRange) {
  EXPECT_EQ(player::UploadFxSample(kBytes, 0, 10, 0, 0, 0), player::kNoFxHandle);
  std::vector<uint8_t> big(65532, 1);
  EXPECT_EQ(player::UploadFxSample(big.data(), 65532, 10, 0, 0, 0), player::kNoFxHandle);
  EXPECT_EQ(player::FxSampleCount, 0);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(player::UploadFxSample(kBytes, 4, 10, 0, 0, 0), i);
  EXPECT_EQ(player::UploadFxSample(kBytes, 4, 10, 0, 0, 0), player::kNoFxHandle);
  EXPECT_EQ(player::FxSampleCount, 64);
  EXPECT_EQ(player::DramTop, 64u * 8);
}

TEST_F(FxSamplesTest, UploadBoundsVolumeAndLoop) {
  player::UploadFxSample(kBytes, 10, 200, 12, 0, 0);
  EXPECT_EQ(player::FxVolume[0], 63);
  EXPECT_EQ(player::FxLoopStart[0], 10);
  EXPECT_EQ(player::FxLoopLength[0], 10);
}

TEST_F(FxSamplesTest, PlayProgramsTheNextEffectVoice) {
  player::UploadFxSample(kBytes, 10, 200, 0, 0, 0);    // whole-sample loop
  player::UploadFxSample(kBytes, 16, 30, 4, 8, 0);     // loop 4..12
  player::UploadFxSample(kBytes, 16, 30, 10, 100, 0);  // loop past the end: ends at the end
  machine::StartPortRecording();
  player::PlayFxSample(0, 8363, 3, 8);
  player::PlayFxSample(1, 22050, 0x10F, 0);
  player::PlayFxSample(2, 11025, 15, 8);
  Trace expected = Select(8);
  expected += Reg16(0x01, 278);
  expected += Reg8(0x0C, 3);
  expected += Reg16(0x09, 0xDF80);  // volume 63 at full master volume
  expected += Address(0x0A, 0);
  expected += Address(0x02, 0);
  expected += Address(0x04, 10);
  expected += Reg8(0x00, 8);
  expected += Select(9);
  expected += Reg16(0x01, 735);
  expected += Reg8(0x0C, 0x0F);  // the pan's low byte
  expected += Reg16(0x09, Level(30));
  expected += Address(0x0A, 12);
  expected += Address(0x02, 12 + 4);
  expected += Address(0x04, 12 + 12);
  expected += Reg8(0x00, 0);
  expected += Select(10);
  expected += Reg16(0x01, 367);
  expected += Reg8(0x0C, 15);
  expected += Reg16(0x09, Level(30));
  expected += Address(0x0A, 32);
  expected += Address(0x02, 32 + 10);
  expected += Address(0x04, 32 + 16);
  expected += Reg8(0x00, 8);
  EXPECT_EQ(CardAccesses(), expected);
}

TEST_F(FxSamplesTest, VoicesRunFrom8To19AndAroundAndUnheldHandlesDoNothing) {
  player::UploadFxSample(kBytes, 10, 20, 0, 0, 0);
  machine::StartPortRecording();
  player::PlayFxSample(1, 8000, 7, 0);
  EXPECT_TRUE(CardAccesses().empty());
  std::vector<int> voices;
  for (int i = 0; i < 13; ++i) {
    machine::ClearPortRecording();
    player::PlayFxSample(0, 8000, 7, 0);
    voices.push_back(machine::RecordedPortAccesses().front().value);
  }
  EXPECT_EQ(voices, (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 8}));
}

TEST_F(FxSamplesTest, SamplesUploadedAfterAModuleStayClearOfIt) {
  Load(OnePatternModule(1000));
  ASSERT_EQ(player::ModuleDramEnd[0], 1001);
  player::UploadFxSample(kBytes, 10, 20, 0, 0, 0);
  EXPECT_EQ(player::FxDramAddress[0], 1001u);
  EXPECT_EQ(player::DramTop, 1013u);
  player::ReleaseFxSample();
  player::UploadFxSample(kBytes, 10, 20, 0, 0, 0);
  EXPECT_EQ(player::FxDramAddress[0], 1001u);
}

// The music's handler moves the select ports too: a timer interrupt that falls due in the middle
// of the voice sequence waits for its end.
TEST_F(FxSamplesTest, PlayingWhileTheMusicPlaysKeepsTheSequenceWhole) {
  modfile::Module mod = OnePatternModule(100);
  mod.patterns[0].Set(0, 0, "C-2 01 000");
  Play(mod);
  player::UploadFxSample(kBytes, 10, 20, 0, 0, 0);
  RunInterrupts(25);  // the next interrupt runs the voice pass
  machine::RunUntil(machine::State().next_timer_edge - 5);
  machine::StartPortRecording();
  player::PlayFxSample(0, 8000, 7, 0);
  machine::StopPortRecording();
  auto accesses = machine::RecordedPortAccesses();
  const size_t sequence = 1 + 2 + 2 + 2 + 6 * 2 + 2;  // select, registers, three addresses, start
  ASSERT_GT(accesses.size(), sequence);
  for (size_t i = 0; i < sequence; ++i) EXPECT_NE(accesses[i].port, 0x20) << i;
  EXPECT_EQ(accesses[0].value, 8);
  EXPECT_EQ(accesses[sequence].port, 0x20);  // the held-off interrupt comes right after
}

}  // namespace
