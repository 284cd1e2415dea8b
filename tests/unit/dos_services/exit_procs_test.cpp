// The run-time library's exit procedures: the last installed runs first, each once, even when
// one of them ends the program again; the stack holds sixteen.
#include <gtest/gtest.h>

#include <vector>

#include "../host_test_support.h"
#include "platform/runtime.h"

namespace {

using ExitProcsTest = test_support::MachineTest;

std::vector<int> ran;
template <int N>
void Note() {
  ran.push_back(N);
}
void EndsTheProgramAgain() {
  ran.push_back(0);
  platform::Exit(9);
}

int EndCode(uint8_t code) {
  try {
    platform::Exit(code);
  } catch (const platform::host::ProgramEnded& end) {
    return end.code;
  }
  return -1;
}

TEST_F(ExitProcsTest, SixteenRunLastFirstAndASeventeenthIsNotKept) {
  ran.clear();
  void (*const procedures[])() = {Note<1>,  Note<2>,  Note<3>,  Note<4>,  Note<5>,  Note<6>,
                                  Note<7>,  Note<8>,  Note<9>,  Note<10>, Note<11>, Note<12>,
                                  Note<13>, Note<14>, Note<15>, Note<16>, Note<17>};
  for (auto procedure : procedures) platform::AddExitProc(procedure);
  EXPECT_EQ(EndCode(4), 4);
  EXPECT_EQ(ran, (std::vector<int>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  // Run once: a second end finds none left.
  ran.clear();
  EXPECT_EQ(EndCode(5), 5);
  EXPECT_TRUE(ran.empty());
}

TEST_F(ExitProcsTest, AProcedureThatEndsTheProgramAgainRunsOnceAndTheRestStillRun) {
  ran.clear();
  platform::AddExitProc(Note<1>);
  platform::AddExitProc(EndsTheProgramAgain);
  platform::AddExitProc(Note<3>);
  EXPECT_EQ(EndCode(2), 9);  // the later end's code
  EXPECT_EQ(ran, (std::vector<int>{3, 0, 1}));
}

}  // namespace
