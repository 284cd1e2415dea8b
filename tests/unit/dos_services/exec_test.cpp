// Program execution on the virtual PC: a host child on the same machine with a DOS block of its
// own, the command tail's words as its arguments and argument 0 as its DOS path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../launcher/spine_test_support.h"
#include "machine/bios_data.h"
#include "machine/dos_files.h"
#include "machine/dos_memory.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

using spine_test::ReadFile;
using spine_test::WriteFile;
using spine_test::fs::perms;

class ExecTest : public spine_test::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    log_ = C() / "log.txt";
    setenv("STANDIN_LOG", log_.c_str(), 1);
    setenv("STANDIN_SPEND_READS", "3000", 1);
    unsetenv("VPC_PROGRAM_PATH");
  }
  spine_test::fs::path log_;
};

TEST_F(ExecTest, TheChildRunsOnTheSameMachineWithTheTailAsItsArguments) {
  spine_test::CopyProgram(spine_test::TestProgram("standin_part"), C() / "parts" / "Part.exe");
  // A record at 2000h:0000h, as the launcher's would be.
  machine::SetMemWord(0x20000, 3);
  machine::SetMemWord(0x20002, 44);
  machine::SetMemWord(0x20004, 13);
  machine::SetMemWord(0x20006, 41);
  uint16_t free_before = machine::LargestFreeBlock();
  uint64_t time_before = machine::Now();
  platform::PendingDosError() = 99;
  platform::Exec("parts\\part.exe", "CCWBTFMJJPI 536870912");
  EXPECT_EQ(platform::PendingDosError(), 0);
  EXPECT_EQ(ReadFile(log_),
            "arg0=C:\\PARTS\\PART.EXE args=CCWBTFMJJPI|536870912 launched=1 sync=536870912 order=3 "
            "row=44 cue=13 later_order=3 later_row=44 marker=41\n");
  EXPECT_EQ(machine::MemWord(0x20006), 42);  // written by the child into the shared memory
  EXPECT_EQ(machine::LargestFreeBlock(), free_before);  // the child's block went back
  EXPECT_EQ(getenv("VPC_PROGRAM_PATH"), nullptr);
  EXPECT_GE(machine::Now(), time_before + 3000);  // the child's time passed on the machine's clock
}

TEST_F(ExecTest, ProgramsThatCannotRunLeaveTheDosErrorAndNothingElse) {
  WriteFile(C() / "noexec.exe", "MZ", perms(0644));
  WriteFile(C() / "garbage.exe", std::string("\x01\x02\x03\x04", 4), perms(0755));
  spine_test::CopyProgram(spine_test::TestProgram("standin_part"), C() / "part.exe");
  struct {
    const char* path;
    bool fill_memory;
    uint16_t error;
  } cases[] = {
      {"missing.exe", false, platform::kDosFileNotFound},
      {"nodir\\part.exe", false, platform::kDosPathNotFound},
      {"noexec.exe", false, platform::kDosAccessDenied},
      {"garbage.exe", false, platform::kDosInvalidFormat},
      {"part.exe", true, platform::kDosNotEnoughMemory},
  };
  for (const auto& c : cases) {
    if (c.fill_memory) {  // room for all but the child's block
      uint16_t filler = 0;
      ASSERT_EQ(
          platform::DosAllocate(
              uint16_t(machine::LargestFreeBlock() - machine::kChildProgramParagraphs + 1), filler),
          0);
    }
    uint16_t free_before = machine::LargestFreeBlock();
    testing::internal::CaptureStderr();
    platform::Exec(c.path, "CCWBTFMJJPI 1");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::PendingDosError(), c.error) << c.path;
    EXPECT_EQ(machine::LargestFreeBlock(), free_before) << c.path;
  }
  EXPECT_FALSE(spine_test::fs::exists(log_));
}

TEST_F(ExecTest, ACrashingChildIsAnEndedProgramAndTheMachineGoesOn) {
  spine_test::CopyProgram(spine_test::TestProgram("crashing_part"), C() / "3.exe");
  spine_test::CopyProgram(spine_test::TestProgram("standin_part"), C() / "4.exe");
  uint16_t free_before = machine::LargestFreeBlock();
  testing::internal::CaptureStderr();
  platform::Exec("3.exe", "CCWBTFMJJPI 536870912");
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(platform::PendingDosError(), 0);
  EXPECT_NE(messages.find("C:\\3.EXE ended by signal 11"), std::string::npos) << messages;
  EXPECT_EQ(machine::LargestFreeBlock(), free_before);
  platform::Exec("4.exe", "CCWBTFMJJPI 536870912");
  EXPECT_EQ(platform::PendingDosError(), 0);
  EXPECT_NE(ReadFile(log_).find("arg0=C:\\4.EXE "), std::string::npos);
}

// The child's PSP holds the tail as DOS copies it there: its length at 80h, the text from 81h
// exactly as given (blanks included), then a carriage return.
TEST_F(ExecTest, TheChildFindsTheTailInItsPspAtOffset80h) {
  spine_test::CopyProgram(spine_test::TestProgram("standin_part"), C() / "part.exe");
  const spine_test::fs::path tails = C() / "tails.bin";
  setenv("STANDIN_TAIL_LOG", tails.c_str(), 1);
  const char* const cases[] = {"CCWBTFMJJPI 536870912", "CCWBTFMJJPI -1879048192",
                               "  CCWBTFMJJPI\t1 ", ""};
  std::string expected;
  for (const char* tail : cases) {
    platform::Exec("part.exe", tail);
    EXPECT_EQ(platform::PendingDosError(), 0) << tail;
    expected += char(strlen(tail)) + std::string(tail) + "\r";
  }
  unsetenv("STANDIN_TAIL_LOG");
  EXPECT_EQ(ReadFile(tails), expected);
}

TEST_F(ExecTest, AnyHostProgramCanStandAsAPartAndTheEnvironmentPassesOn) {
  WriteFile(C() / "script.exe", "#!/bin/sh\necho \"$# $1 $2 $ULTRASND\" > \"$STANDIN_LOG\"\n",
            perms(0755));
  setenv("ULTRASND", "240,1,1,5,5", 1);
  platform::Exec("SCRIPT.EXE", "  CCWBTFMJJPI\t-1879048192  ");
  unsetenv("ULTRASND");
  EXPECT_EQ(platform::PendingDosError(), 0);
  EXPECT_EQ(ReadFile(log_), "2 CCWBTFMJJPI -1879048192 240,1,1,5,5\n");
}

}  // namespace
