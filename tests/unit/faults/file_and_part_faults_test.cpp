// Files that vanish between their lookup and their use, parts that crash, no card at the chosen
// port, and input that closes at the prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fault_test_support.h"
#include "launcher/handshake.h"
#include "machine/gus_card.h"
#include "machine/port_bus.h"
#include "player/player.h"

namespace {

namespace fs = faults::fs;
using faults::DosBlock;
using faults::FaultTest;
using faults::MachineAsFound;
using faults::ReportValue;
using test_support::ScreenRow;

constexpr const char* kPrompt = "GUS base port, choose free port for no sound(2x0)?";

// The file is deleted at the first point where the program may be interrupted after it was
// opened and closed once: that is FindFile's test, so the file is gone when it is used.
int watch = -1;
std::string vanishing_file;
void DeleteOnceLookedUp() {
  if (watch < 0) return;
  char events[4096];
  if (read(watch, events, sizeof events) <= 0) return;
  fs::remove(vanishing_file);
  close(watch);
  watch = -1;
}

// The record kept by a run that ended normally.
DosBlock RecordBlock() {
  return DosBlock{platform::FarSegment(launcher::SyncPtr), machine::CurrentPsp(), 1};
}

TEST_F(FaultTest, AModuleThatVanishesAfterItsLookupLeavesThePartsWithoutMusic) {
  PutModule(faults::SmallModule());
  PutStandIns({1, 2, 3, 4, 5, 6});
  vanishing_file = (C() / "rua-tem.mod").string();
  watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, vanishing_file.c_str(), IN_CLOSE_NOWRITE | IN_CLOSE_WRITE), 0);
  machine::AddPollHook(DeleteOnceLookedUp);
  MachineAsFound before = MachineAsFound::Take();

  EXPECT_EQ(RunInProcess({'2'}), 0);
  EXPECT_FALSE(fs::exists(vanishing_file));
  EXPECT_EQ(player::PlayerError, 1);  // the file failed to open
  std::vector<std::string> parts = PartReports();
  ASSERT_EQ(parts.size(), 6u);
  for (const std::string& part : parts) {
    EXPECT_EQ(ReportValue(part, "later_order"), "0") << part;
    EXPECT_EQ(ReportValue(part, "later_row"), "64") << part;
  }
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 21);
  before.Expect({RecordBlock()});
}

// A part that cannot be run where it was found, or that crashes, is passed over; the parts after
// it run with the music going on, and the crashed child's memory goes back.
TEST_F(FaultTest, APartThatVanishesOrCrashesIsPassedOverAndTheRestRunsWithMusic) {
  for (bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "crash" : "vanish");
    machine::Boot();
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    fs::remove(log_);
    PutModule(faults::SmallModule());
    PutStandIns({1, 2, 3, 4, 5, 6});
    if (crash) {
      spine_test::CopyProgram(spine_test::TestProgram("crashing_part"), C() / "3.exe");
    } else {
      vanishing_file = (C() / "3.exe").string();
      watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(inotify_add_watch(watch, vanishing_file.c_str(), IN_CLOSE_NOWRITE | IN_CLOSE_WRITE),
                0);
      machine::AddPollHook(DeleteOnceLookedUp);
    }
    MachineAsFound before = MachineAsFound::Take();

    testing::internal::CaptureStderr();  // the virtual PC reports the crash
    EXPECT_EQ(RunInProcess({'2'}), 0);
    testing::internal::GetCapturedStderr();
    std::vector<std::string> parts = PartReports();
    ASSERT_EQ(parts.size(), 5u);
    const char* expected[] = {"1", "2", "4", "5", "6"};
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(ReportValue(parts[i], "arg0"), std::string("C:\\") + expected[i] + ".EXE");
      EXPECT_NE(ReportValue(parts[i], "later_order"), "0") << parts[i];  // the song plays on
    }
    EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 21);
    before.Expect({RecordBlock()});
  }
}

// With no card at the chosen port the player's writes go nowhere: the run is silent but whole.
TEST_F(FaultTest, NoCardAtTheChosenPortGivesASilentRunThatEndsNormally) {
  PutModule(faults::SmallModule());
  PutStandIns({1, 2, 3, 4, 5, 6});
  uint16_t card = machine::GusBasePort();
  ASSERT_EQ(card, 0x220);
  MachineAsFound before = MachineAsFound::Take();
  machine::StartPortRecording();

  EXPECT_EQ(RunInProcess({'5'}), 0);
  EXPECT_EQ(*player::PlayerInfo.Port, 0x250);
  EXPECT_EQ(player::PlayerError, 0);
  // A card's ports: base to base + 0Fh and base + 100h to base + 10Fh.
  auto at = [](uint16_t port, uint16_t base) {
    return (port >= base && port <= base + 0x0F) || (port >= base + 0x100 && port <= base + 0x10F);
  };
  size_t at_chosen_port = 0;
  for (const machine::PortAccess& access : machine::RecordedPortAccesses()) {
    EXPECT_FALSE(at(access.port, card)) << "the card was touched at " << std::hex << access.port;
    if (at(access.port, 0x250)) ++at_chosen_port;
  }
  machine::StopPortRecording();
  EXPECT_GT(at_chosen_port, 1000u);        // reset, upload and voice passes, all into the void
  EXPECT_EQ(machine::GusChip().reset, 0);  // the card is still held in reset from power-on
  std::vector<std::string> parts = PartReports();
  ASSERT_EQ(parts.size(), 6u);
  for (const std::string& part : parts) EXPECT_NE(ReportValue(part, "later_order"), "0") << part;
  EXPECT_EQ(machine::MemByte(machine::kBdaCursorPosition + 1), 21);
  before.Expect({RecordBlock()});
}

// Standard input that ends before a key arrives gives Escape: the refusal, with nothing touched.
TEST_F(FaultTest, InputThatClosesAtThePromptIsRefusedWithNothingTouched) {
  PutModule(faults::SmallModule());
  PutStandIns({1});
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  close(input[1]);
  machine::SetKeyInput(input[0]);
  MachineAsFound before = MachineAsFound::Take();
  machine::StartPortRecording();

  EXPECT_EQ(RunInProcess({}), 0);
  EXPECT_TRUE(machine::RecordedPortAccesses().empty());
  machine::StopPortRecording();
  close(input[0]);
  EXPECT_EQ(ScreenRow(0), kPrompt);
  EXPECT_EQ(ScreenRow(1), "Asswipe...");
  EXPECT_TRUE(PartReports().empty());
  before.Expect();
}

}  // namespace
