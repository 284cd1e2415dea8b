// The part-side handshake: reading the token and the record's far pointer from the command line.
#include "launcher/handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/dos_files.h"
#include "platform/host/host.h"

namespace {

// The arguments a part gets for a command tail: its words, as the virtual PC hands them over.
void StartWithTail(const std::string& tail) {
  std::vector<std::string> words = machine::CommandTailWords(tail);
  std::vector<const char*> argv{"C:\\1.EXE"};
  for (auto& w : words) argv.push_back(w.c_str());
  platform::host::SetArguments(int(argv.size()), argv.data());
  launcher::StartHandshake();
}

TEST(Handshake, TokenAndPointerFromTheCommandLine) {
  struct {
    const char* tail;
    bool launched;
    platform::FarPtr sync;
  } cases[] = {
      {"CCWBTFMJJPI 536870912", true, platform::MakeFar(0x2000, 0)},
      {"CCWBTFMJJPI -1879048192", true, platform::MakeFar(0x9000, 0)},
      {"   \t CCWBTFMJJPI 536870912", true, platform::MakeFar(0x2000, 0)},
      {"CCWBTFMJJPI 536870912 more words", true, platform::MakeFar(0x2000, 0)},
      {"CCWBTFMJJPI 65538", true, platform::MakeFar(1, 2)},
      {"CCWBTFMJJPI", true, 0},
      {"CCWBTFMJJPI 12ab", true, 0},
      {"CCWBTFMJJPI 4294967296", true, 0},
      {"ccwbtfmjjpi 536870912", false, 0},
      {"CCWBTFMJJPIX 536870912", false, 0},
      {"x CCWBTFMJJPI 536870912", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    launcher::SyncPtr = 0;
    StartWithTail(c.tail);
    EXPECT_EQ(launcher::Launched, c.launched) << c.tail;
    EXPECT_EQ(launcher::SyncPtr, c.sync) << c.tail;
  }
}

TEST(Handshake, WithoutTheTokenThePointerKeepsItsValue) {
  launcher::SyncPtr = platform::MakeFar(0x1234, 0);
  StartWithTail("CCWBTFMJJPI 536870912");
  StartWithTail("nothing");
  EXPECT_FALSE(launcher::Launched);
  EXPECT_EQ(launcher::SyncPtr, platform::MakeFar(0x2000, 0));
}

TEST(Handshake, RecordFieldsAreWordsAtTheFarPointer) {
  launcher::SyncPtr = platform::MakeFar(0x9000, 0);
  EXPECT_EQ(launcher::SyncField(launcher::kSyncOrder), platform::MakeFar(0x9000, 0));
  EXPECT_EQ(launcher::SyncField(launcher::kSyncRow), platform::MakeFar(0x9000, 2));
  EXPECT_EQ(launcher::SyncField(launcher::kSyncCue), platform::MakeFar(0x9000, 4));
}

}  // namespace
