// The player's interface: start-up, ULTRASND, the Idle/Loaded/Playing states, the timer handler's
// installation and removal, and the exit procedure.
#include "machine/bios_data.h"
#include "machine/dos_memory.h"
#include "machine/timer.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "platform/runtime.h"
#include "player_fixture.h"

namespace {

using namespace player_test;

using LifecycleTest = PlayerTest;

platform::FarPtr BiosClock() {
  return platform::GetVector(8);
}

TEST_F(LifecycleTest, UltrasndGivesTheDefaultPort) {
  struct Case {
    const char* value;
    uint16_t port;
  };
  const Case cases[] = {{"240,1,5,5,5", 0x240}, {"2A0,", 0x310},  {"260", 0x220},
                        {"22", 0x220},          {"220;1", 0x220}, {"", 0x220}};
  for (const Case& c : cases) {
    setenv("ULTRASND", c.value, 1);
    player::StartPlayer();
    EXPECT_EQ(player::gf1::GusBase, c.port) << c.value;
  }
  unsetenv("ULTRASND");
}

TEST_F(LifecycleTest, PlayerInfoReachesThePlayersState) {
  *player::PlayerInfo.Port = 0x260;
  EXPECT_EQ(player::gf1::GusBase, 0x260);
  player::gf1::GusBase = 0x220;
  Load(OnePatternModule(100));
  player::StartMusic();
  RunInterrupts(21);
  EXPECT_EQ(player::PlayerInfo.SongPosition[player::kOrderCounterWord], 1);
  EXPECT_EQ(player::PlayerInfo.SongPosition[player::kRowCounterWord], 1);
  EXPECT_EQ(player::PlayerInfo.SongPosition[player::kChannelCountWord], 4);
  EXPECT_EQ(player::PlayerInfo.SongPosition[player::kChannelMaskWord], 0x00FF);
  EXPECT_EQ(*player::PlayerInfo.InterruptCount, 21u);
  EXPECT_EQ(player::PlayerInfo.SampleLength[0], 100);
  EXPECT_EQ(player::PlayerInfo.Channels[0].Sample, 0);
  EXPECT_EQ(player::PlayerInfo.VolumeTable[63], 0xDF80);
  EXPECT_EQ(*player::PlayerInfo.Error, 0);
}

TEST_F(LifecycleTest, StartMusicInstallsTheHandlerAtTheMusicRate) {
  platform::FarPtr bios = BiosClock();
  Load(OnePatternModule(100));
  machine::StartPortRecording();
  player::StartMusic();
  EXPECT_TRUE(player::MusicPlaying);
  EXPECT_EQ(player::OldTimerVector, bios);
  EXPECT_EQ(BiosClock(), platform::MakeHandler(player::PlayerTimerHandler));
  EXPECT_EQ(machine::TimerDivisor(), 1193u);
  const std::vector<machine::PortAccess> pit = {
      {0x43, 0x36, 8, true}, {0x40, 0xA9, 8, true}, {0x40, 0x04, 8, true}};
  EXPECT_EQ(machine::RecordedPortAccesses(), pit);

  machine::ClearPortRecording();
  player::StartMusic();  // a second start installs nothing
  EXPECT_TRUE(machine::RecordedPortAccesses().empty());
  EXPECT_EQ(player::OldTimerVector, bios);
}

TEST_F(LifecycleTest, StartMusicAfterAFailedLoadInstallsNothing) {
  platform::FarPtr bios = BiosClock();
  player::LoadModule("C:\\NOSUCH.MOD");
  player::StartMusic();
  EXPECT_FALSE(player::MusicPlaying);
  EXPECT_EQ(BiosClock(), bios);
  EXPECT_EQ(machine::TimerDivisor(), 65536u);
}

TEST_F(LifecycleTest, UnloadRestoresTheTimerAndStopsTheChannelVoices) {
  platform::FarPtr bios = BiosClock();
  uint16_t free_before = machine::LargestFreeBlock();
  Load(OnePatternModule(100));
  player::StartMusic();
  RunInterrupts(30);
  machine::StartPortRecording();
  player::UnloadModule();
  EXPECT_FALSE(player::MusicPlaying);
  EXPECT_FALSE(player::ModuleLoaded);
  EXPECT_EQ(BiosClock(), bios);
  EXPECT_EQ(machine::TimerDivisor(), 65536u);
  EXPECT_EQ(machine::LargestFreeBlock(), free_before);
  const std::vector<machine::PortAccess> pit = {
      {0x43, 0x36, 8, true}, {0x40, 0x00, 8, true}, {0x40, 0x00, 8, true}};
  auto all = machine::RecordedPortAccesses();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(std::vector<machine::PortAccess>(all.begin(), all.begin() + 3), pit);
  Trace expected;
  for (int voice = 3; voice >= 0; --voice) {
    expected += Select(uint8_t(voice));
    expected += Reg8(0x00, 3);
    expected += Reg8(0x0D, 3);
  }
  EXPECT_EQ(CardAccesses(), expected);
}

// DOS refuses to release a block whose memory control block is damaged (error 9, invalid memory
// block address). The player's unload goes on all the same: idle, the timer as it was, and the run
// not ended (the release reports to no one).
TEST_F(LifecycleTest, AReleaseDosRefusesWithError9DoesNotStopTheUnload) {
  platform::FarPtr bios = BiosClock();
  Load(OnePatternModule(100));
  player::StartMusic();
  RunInterrupts(30);
  const uint16_t segment = platform::FarSegment(player::PatternBlock);
  machine::SetMemByte((uint32_t(segment) - 1) * 16, 'X');  // neither 'M' nor 'Z'
  ASSERT_EQ(platform::DosRelease(segment), 9);
  player::UnloadModule();
  EXPECT_FALSE(player::MusicPlaying);
  EXPECT_FALSE(player::ModuleLoaded);
  EXPECT_EQ(BiosClock(), bios);
  EXPECT_EQ(machine::TimerDivisor(), 65536u);
  EXPECT_EQ(platform::PendingDosError(), 0);
}

TEST_F(LifecycleTest, LoadWhilePlayingStopsTheMusicFirst) {
  platform::FarPtr bios = BiosClock();
  Load(OnePatternModule(100));
  player::StartMusic();
  RunInterrupts(50);
  Load(OnePatternModule(200));
  EXPECT_TRUE(player::ModuleLoaded);
  EXPECT_FALSE(player::MusicPlaying);
  EXPECT_EQ(BiosClock(), bios);
  EXPECT_EQ(player::RowCounter, 64);
  EXPECT_EQ(player::OrderCounter, 0);
}

TEST_F(LifecycleTest, ResetPlayerKeepsALoadedModuleButStopsAPlayingOne) {
  Load(OnePatternModule(100));
  player::ResetPlayer();
  EXPECT_TRUE(player::ModuleLoaded);
  player::StartMusic();
  RunInterrupts(21);
  EXPECT_EQ(player::OrderCounter, 1);
  player::ResetPlayer();
  EXPECT_FALSE(player::ModuleLoaded);
  EXPECT_FALSE(player::MusicPlaying);
  EXPECT_EQ(machine::TimerDivisor(), 65536u);
}

TEST_F(LifecycleTest, ANameOf255CharactersIsRefusedSilently) {
  player::LoadModule("C:\\NOSUCH.MOD");
  ASSERT_EQ(player::PlayerError, 1);
  Load(OnePatternModule(100));
  ASSERT_TRUE(player::ModuleLoaded);
  player::PlayerError = 7;  // marks the value left as it was
  platform::Str name;
  for (int i = 0; i < 255; ++i) name.Append('A');
  player::LoadModule(name);
  EXPECT_FALSE(player::ModuleLoaded);
  EXPECT_EQ(player::PlayerError, 7);
  name = name.Sub(0, 254);
  player::LoadModule(name);
  EXPECT_EQ(player::PlayerError, 1);
}

TEST_F(LifecycleTest, AProgramEndWhilePlayingRemovesTheHandler) {
  platform::FarPtr bios = BiosClock();
  Load(OnePatternModule(100));
  player::StartMusic();
  RunInterrupts(10);
  EXPECT_THROW(platform::Exit(0), platform::host::ProgramEnded);
  EXPECT_FALSE(player::MusicPlaying);
  EXPECT_EQ(BiosClock(), bios);
  EXPECT_EQ(machine::TimerDivisor(), 65536u);
}

uint32_t OtherHandler() {
  return platform::kReturnFromInterrupt;
}

TEST_F(LifecycleTest, AProgramEndAfterTheMusicStoppedRestoresNothingTwice) {
  Load(OnePatternModule(100));
  player::StartMusic();
  player::ResetPlayer();
  player::StartMusic();  // nothing loaded: no second exit procedure either
  platform::FarPtr other = platform::MakeHandler(OtherHandler);
  platform::SetVector(8, other);
  machine::StartPortRecording();
  EXPECT_THROW(platform::Exit(0), platform::host::ProgramEnded);
  EXPECT_EQ(BiosClock(), other);
  EXPECT_TRUE(machine::RecordedPortAccesses().empty());
}

}  // namespace
