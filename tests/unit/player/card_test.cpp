// The card layer: the exact port sequences of the reset and of the card-memory and voice
// operations.
#include "player_fixture.h"

namespace {

using namespace player_test;
namespace gf1 = player::gf1;

using CardTest = PlayerTest;

TEST_F(CardTest, ResetPlayerSendsTheResetSequenceThenTheMixControl) {
  machine::StartPortRecording();
  player::ResetPlayer();
  Trace expected;
  expected += Out8(0x000, 0x03);  // line in and line out off
  expected += {"out 8 103 4C", "out 8 105 00"};
  expected += Delay();
  expected += Reg8(0x4C, 0x01);
  expected += Delay();
  expected += Reg8(0x41, 0x00);
  expected += Reg8(0x45, 0x00);
  expected += Reg8(0x49, 0x00);
  expected += Reg8(0x0E, 0xD3);
  expected += In8(0x006);
  Trace clear_status = {"out 8 103 41", "in 8 105 FF",  "out 8 103 49",
                        "in 8 105 FF",  "out 8 103 8F", "in 8 105 FF"};
  expected += clear_status;
  for (int voice = 31; voice >= 0; --voice) {
    expected += Select(uint8_t(voice));
    expected += Reg8(0x00, 0x03);
    expected += Reg8(0x0D, 0x03);
  }
  expected += clear_status;
  expected += Reg8(0x4C, 0x03);
  for (int voice = 0; voice < 20; ++voice) {
    expected += Select(uint8_t(voice));
    expected += Reg8(0x06, 0x3F);
    expected += {"out 8 103 09", "out 16 104 4E20"};
  }
  expected += Out8(0x000, 0x00);  // both on
  expected += Out8(0x000, 0x01);  // MixControl: line in off
  EXPECT_EQ(CardAccesses(), expected);
}

TEST_F(CardTest, ResetWorksAtTheChosenPort) {
  machine::StartPortRecording();
  gf1::GusBase = 0x240;
  player::ResetPlayer();
  auto accesses = machine::RecordedPortAccesses();
  ASSERT_FALSE(accesses.empty());
  EXPECT_EQ(accesses.front().port, 0x240);
  for (const auto& a : accesses)
    if (a.port != 0x20) {
      EXPECT_TRUE(a.port >= 0x240 && a.port <= 0x34F) << a.port;
    }
}

TEST_F(CardTest, SetMixControlKeepsTheWordAndWritesItsLowByte) {
  machine::StartPortRecording();
  player::SetMixControl(0x0103);
  EXPECT_EQ(player::MixControl, 0x0103);
  EXPECT_EQ(CardAccesses(), Out8(0x000, 0x03));
}

TEST(CardAddressTest, HighAndLowForms) {
  EXPECT_EQ(gf1::AddressHighForm(0x12345), 0x0246);
  EXPECT_EQ(gf1::AddressLowForm(0x12345), 0x8A00);
  EXPECT_EQ(gf1::AddressHighForm(0x3FFFF), 0x07FF);
  EXPECT_EQ(gf1::AddressLowForm(0x3FFFF), 0xFE00);
}

TEST_F(CardTest, ReadVoicePositionGivesTheLow16BitsOfThePlayingAddress) {
  StandInCard::playing_address = 0x12345;
  machine::StartPortRecording();
  EXPECT_EQ(gf1::ReadVoicePosition(), 0x2345);
  EXPECT_EQ(CardAccesses(),
            (Trace{"out 8 103 8A", "in 16 104 0246", "out 8 103 8B", "in 16 104 8A00"}));
}

TEST_F(CardTest, DramUploadCrossesA64KiBBoundaryAfterTheByteAtFFFF) {
  const uint8_t bytes[] = {0x01, 0x82, 0x03};
  machine::StartPortRecording();
  gf1::DramUpload(0xFFFF, 0x02, bytes, 3, 0x80);
  Trace expected = Reg8(0x44, 0x02);
  expected += Reg16(0x43, 0xFFFF);
  expected += Out8(0x107, 0x81);
  expected += Reg8(0x44, 0x03);
  expected += Reg16(0x43, 0x0000);
  expected += Out8(0x107, 0x02);
  expected += Reg16(0x43, 0x0001);
  expected += Out8(0x107, 0x83);
  EXPECT_EQ(CardAccesses(), expected);
  auto memory = CardMemoryWrites();
  EXPECT_EQ(memory[0x2FFFF], 0x81);
  EXPECT_EQ(memory[0x30000], 0x02);
}

TEST_F(CardTest, PokeAndPeekWriteBothAddressRegisters) {
  machine::StartPortRecording();
  gf1::DramPoke(0x1234, 0x05, 0x66);
  EXPECT_EQ(gf1::DramPeek(0x1234, 0x05), 0xFF);
  uint8_t read[2];
  gf1::DramDownload(0xFFFF, 0x05, read, 2);
  Trace expected = Reg16(0x43, 0x1234);
  expected += Reg8(0x44, 0x05);
  expected += Out8(0x107, 0x66);
  expected += Reg16(0x43, 0x1234);
  expected += Reg8(0x44, 0x05);
  expected += In8(0x107);
  expected += Reg8(0x44, 0x05);
  expected += Reg16(0x43, 0xFFFF);
  expected += In8(0x107);
  expected += Reg8(0x44, 0x06);
  expected += Reg16(0x43, 0x0000);
  expected += In8(0x107);
  EXPECT_EQ(CardAccesses(), expected);
}

TEST_F(CardTest, VoiceOperations) {
  machine::StartPortRecording();
  gf1::SetVoiceFrequencyHz(8363);
  gf1::RampVolume(0xC000, 0xC000);  // equal: ramps down
  gf1::RampVolume(0x4E20, 0xDF80);
  gf1::ProgramVoice(0x100, 0x180, 0x200, 8);
  Trace expected = Reg16(0x01, 278);
  expected += Reg8(0x0D, 3);
  expected += Reg16(0x07, 0xC000);
  expected += Reg16(0x08, 0xC000);
  expected += Reg8(0x0D, 0x40);
  expected += Reg8(0x0D, 3);
  expected += Reg16(0x07, 0x4E20);
  expected += Reg16(0x08, 0xDF80);
  expected += Reg8(0x0D, 0x00);
  expected += Address(0x0A, 0x100);
  expected += Address(0x02, 0x180);
  expected += Address(0x04, 0x200);
  expected += Reg8(0x00, 8);
  EXPECT_EQ(CardAccesses(), expected);
}

}  // namespace
