#pragma once
// A fresh virtual PC for each test, with program ends turned into exceptions.
#include <gtest/gtest.h>

#include <string>

#include "machine/bios_data.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "platform/host/host.h"
#include "platform/ports.h"

namespace test_support {

inline void ThrowProgramEnded(uint8_t code) { throw platform::host::ProgramEnded{code}; }

// Sets PIT channel 0 (square wave) to interrupt every `divisor` ticks, as a program does.
inline void ProgramTimer(uint16_t divisor) {
  platform::Out8(0x43, 0x36);
  platform::Out8(0x40, uint8_t(divisor));
  platform::Out8(0x40, uint8_t(divisor >> 8));
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Boot();
    machine::SetKeyInput(-1);
    platform::host::ClearExitProcs();
    platform::host::SetExitHandler(ThrowProgramEnded);
  }
};

// The text of one row of the colour text screen, trailing blanks dropped.
inline std::string ScreenRow(int row) {
  std::string text;
  for (int c = 0; c < 80; ++c) text += char(machine::Memory()[0xB8000 + (row * 80 + c) * 2]);
  size_t end = text.find_last_not_of(" \0", std::string::npos, 2);
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Puts a character with its attribute into a cell of the colour text screen.
inline void PutCell(int row, int column, uint8_t character, uint8_t attribute) {
  machine::SetMemByte(0xB8000 + (row * 80 + column) * 2, character);
  machine::SetMemByte(0xB8000 + (row * 80 + column) * 2 + 1, attribute);
}

}  // namespace test_support
