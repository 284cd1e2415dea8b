#include "screen/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../host_test_support.h"
#include "machine/keyboard.h"
#include "platform/console.h"
#include "platform/interrupts.h"

namespace {

class KeyboardTest : public test_support::MachineTest {
 protected:
  // Feeds host input bytes through a pipe, as a script would, then closes it.
  void Type(const std::string& bytes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fds[1]);
    machine::SetKeyInput(fds[0]);
  }
};

TEST_F(KeyboardTest, BiosKeysGiveTheirCodes) {
  struct {
    uint16_t bios_key;
    uint8_t code;
  } cases[] = {{0x1C0D, 13},  {0x011B, 27},  {0x0E08, 8},   {0x0F09, 9},   {0x0032, '2'},
               {0x0081, 129}, {0x009A, 154}, {0x3B00, 182}, {0x8400, 255}, {0x0F00, 155},
               {0x1E00, 156}, {0x2C00, 181}, {0x4700, 194}, {0x5000, 203}, {0x4400, 191}};
  for (auto c : cases) {
    ASSERT_TRUE(machine::PushKey(c.bios_key));
    EXPECT_EQ(screen::ReadKeyCode(), c.code) << std::hex << c.bios_key;
  }
}

// Every scan code an extended key can bring: the explicit rows, then scan + 123 for 59..132;
// anything else is no key at all, and the next key comes through.
TEST_F(KeyboardTest, EveryScanCodeGivesItsTableCodeOrNone) {
  struct Row {
    uint8_t scan, code;
  };
  const Row explicit_rows[] = {
      {15, 155}, {30, 156}, {48, 157}, {46, 158}, {32, 159}, {18, 160}, {33, 161},
      {34, 162}, {35, 163}, {23, 164}, {36, 165}, {37, 166}, {38, 167}, {50, 168},
      {49, 169}, {24, 170}, {25, 171}, {16, 172}, {19, 173}, {31, 174}, {20, 175},
      {22, 176}, {47, 177}, {17, 178}, {45, 179}, {21, 180}, {44, 181},
  };
  for (int scan = 0; scan < 256; ++scan) {
    int expected = 0;
    for (const Row& row : explicit_rows)
      if (row.scan == scan) expected = row.code;
    if (scan >= 59 && scan <= 132) expected = scan + 123;
    ASSERT_TRUE(machine::PushKey(uint16_t(scan << 8)));
    ASSERT_TRUE(machine::PushKey(0x1E61));  // 'a'
    if (expected != 0) {
      EXPECT_EQ(screen::ReadKeyCode(), expected) << "scan " << scan;
    }
    EXPECT_EQ(screen::ReadKeyCode(), 'a') << "scan " << scan;
  }
}

TEST_F(KeyboardTest, UnknownExtendedKeysAndHighCharactersAreSkipped) {
  machine::PushKey(0x0300);  // Ctrl+2: scan code 3, no code
  machine::PushKey(0x00C8);  // character 200 typed on the keypad
  machine::PushKey(0x0041);
  EXPECT_EQ(screen::ReadKeyCode(), 'A');
}

TEST_F(KeyboardTest, TerminalSequencesBecomeExtendedKeys) {
  Type(std::string("\x1bOP") + "\x1b[5;5~" +
       "\x1b"
       "x" +
       "\x1b[A" + "\x1b[Z" + "\n" + "\x7f" + "q");
  const uint8_t expected[] = {182, 255, 179, 195, 155, 13, 8, 'q'};
  for (uint8_t code : expected) EXPECT_EQ(screen::ReadKeyCode(), code);
}

TEST_F(KeyboardTest, EndOfInputGivesEscapeAndNeverHangs) {
  Type("");
  EXPECT_FALSE(platform::KeyPressed());
  EXPECT_EQ(screen::ReadKeyCode(), 27);
  EXPECT_EQ(screen::ReadKeyCode(), 27);
}

TEST_F(KeyboardTest, FlushRemovesBothHalvesOfAnExtendedKey) {
  machine::PushKey(0x3B00);
  screen::FlushKeyboard();
  EXPECT_FALSE(platform::KeyPressed());
}

TEST_F(KeyboardTest, ReleaseKeyboardOnlyActsWhenHooked) {
  screen::StartKeyboard();
  platform::FarPtr before = platform::GetVector(9);
  machine::PushKey(0x0041);
  screen::ReleaseKeyboard();
  EXPECT_EQ(platform::GetVector(9), before);
  EXPECT_TRUE(platform::KeyPressed());

  screen::KeyboardHooked = true;
  screen::SavedInt9 = platform::MakeFar(0x1234, 0x5678);
  screen::ReleaseKeyboard();
  EXPECT_FALSE(screen::KeyboardHooked);
  EXPECT_EQ(platform::GetVector(9), platform::MakeFar(0x1234, 0x5678));
  EXPECT_FALSE(platform::KeyPressed());
}

}  // namespace
