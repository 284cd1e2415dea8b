// The GF1's ports and registers as the player's card layer uses them.
#include <gtest/gtest.h>

#include "tests/unit/gf1/gf1_driver.h"

namespace gf1_test {
namespace {

TEST(Gf1Dram, WrittenBytesReadBackThroughTheAddressRegisters) {
  Card card;
  const uint32_t addresses[] = {0x00000, 0x00001, 0x0FFFF, 0x10000, 0x12345, 0x7FFFF, 0xFFFFF};
  for (uint32_t a : addresses) card.Poke(a, static_cast<uint8_t>(a * 7 + 1));
  for (uint32_t a : addresses)
    EXPECT_EQ(card.Peek(a), static_cast<uint8_t>(a * 7 + 1)) << std::hex << a;
  // A neighbour of a written byte is untouched.
  EXPECT_EQ(card.Peek(0x12346), 0);
}

TEST(Gf1Dram, AddressesWrapAtTwentyBits) {
  Card card;
  card.Poke(0x100005, 0xAA);  // register 0x44 = 0x10
  EXPECT_EQ(card.Peek(0x000005), 0xAA);
  card.Poke(0xF0010, 0x55);
  EXPECT_EQ(card.Peek(0x1F0010), 0x55);  // register 0x44 = 0x1F
  EXPECT_EQ(card.Peek(0xFF0010), 0x55);
}

TEST(Gf1Registers, AddressFormsReadBackAsWritten) {
  Card card;
  card.Reset();
  struct Case {
    uint32_t address;
    uint16_t high, low, player_position;
  };
  for (const Case& c :
       {Case{0x12345, 0x0246, 0x8A00, 0x2345}, Case{0x3FFFF, 0x07FF, 0xFE00, 0xFFFF},
        Case{0xFFFFF, 0x1FFF, 0xFE00, 0xFFFF}}) {
    card.Select(5);
    card.Write16(0x0A, Card::HighForm(c.address));
    card.Write16(0x0B, Card::LowForm(c.address));
    const uint16_t h = card.Read16(0x8A);
    const uint16_t l = card.Read16(0x8B);
    EXPECT_EQ(h, c.high);
    EXPECT_EQ(l, c.low);
    // The player's reading of the playing position: the low 16 bits of the address.
    EXPECT_EQ(static_cast<uint16_t>((h << 7) | ((l >> 9) & 0x7F)), c.player_position);
  }
}

TEST(Gf1Registers, VoiceRegistersReadBack) {
  Card card;
  card.Reset();
  struct Case {
    uint8_t reg;
    bool wide;
    uint16_t written;
    uint16_t read_back;
  };
  const Case cases[] = {
      {0x00, false, 0x08, 0x08},     // loop forward
      {0x00, false, 0x02, 0x03},     // stop: reads back stopped too
      {0x01, true, 0x1234, 0x1234},  // frequency control
      {0x03, true, 0xFFFF, 0xFFE0},  // loop start keeps four fraction bits
      {0x05, true, 0x81FF, 0x81E0},  // so does the end
      {0x02, true, 0xFFFF, 0x1FFF},  // high forms have 13 bits
      {0x06, false, 0x3F, 0x3F},     // ramp rate
      {0x07, true, 0xDF80, 0xDF},    // a whole volume word: the 8-bit register takes the high byte
      {0x08, false, 0x4E, 0x4E},
      {0x09, true, 0xDF8F, 0xDF80},  // 12-bit volume: bits 3..0 dropped
      {0x0C, false, 15, 15},         // pan
      {0x0D, false, 0x40, 0x40},     // ramp down
      {0x0D, false, 0x03, 0x03},
  };
  for (const Case& c : cases) {
    card.Select(9);
    if (c.wide) {
      card.Write16(c.reg, c.written);
    } else {
      card.Write8(c.reg, static_cast<uint8_t>(c.written));
    }
    const bool wide_read = c.reg == 0x01 || (c.reg >= 0x02 && c.reg <= 0x05) || c.reg == 0x09;
    const uint16_t got = wide_read ? card.Read16(0x80 | c.reg) : card.Read8(0x80 | c.reg);
    EXPECT_EQ(got, c.read_back) << "register " << std::hex << int(c.reg);
  }
}

TEST(Gf1Registers, VoiceSelectAddressesOneVoice) {
  Card card;
  card.Reset();
  for (uint8_t v = 0; v < 32; ++v) {
    card.Select(v);
    card.Write16(0x01, static_cast<uint16_t>(0x100 + v * 2));
  }
  for (uint8_t v = 0; v < 32; ++v) {
    card.Select(v);
    EXPECT_EQ(card.Read16(0x81), 0x100 + v * 2);
  }
}

TEST(Gf1Registers, SixteenBitRegisterTakesItsValueWithTheHighByte) {
  Card card;
  card.Reset();
  card.Select(2);
  card.Write16(0x01, 0x1111);
  machine::Gf1Out8(card.gf1(), kRegisterSelect, 0x01);
  machine::Gf1Out8(card.gf1(), kData16, 0x34);
  EXPECT_EQ(card.Read16(0x81), 0x1111);
  machine::Gf1Out8(card.gf1(), kRegisterSelect, 0x01);
  machine::Gf1Out8(card.gf1(), kData8, 0x12);
  EXPECT_EQ(card.Read16(0x81), 0x1234);
  EXPECT_EQ(card.Read8(0x81), 0x12);  // the high byte at +0x105
}

TEST(Gf1Registers, FrameRateFollowsActiveVoices) {
  Card card;
  EXPECT_EQ(machine::Gf1ActiveVoices(card.gf1()), 14u);  // until 0x0E is written
  EXPECT_EQ(machine::Gf1FrameRate(card.gf1()), 44100u);
  const uint32_t rates[] = {44100, 41160, 38587, 36317, 34300, 32494, 30870, 29400, 28063, 26843,
                            25725, 24696, 23746, 22866, 22050, 21289, 20580, 19916, 19293};
  for (uint32_t n = 14; n <= 32; ++n) {
    card.Write8(0x0E, static_cast<uint8_t>(0xC0 | (n - 1)));
    EXPECT_EQ(machine::Gf1ActiveVoices(card.gf1()), n);
    EXPECT_EQ(machine::Gf1FrameRate(card.gf1()), rates[n - 14]) << n << " voices";
    EXPECT_EQ(card.Read8(0x8E), 0xC0 | (n - 1));
  }
  card.Write8(0x0E, 0xC0 | 5);  // fewer than 14 is 14
  EXPECT_EQ(machine::Gf1FrameRate(card.gf1()), 44100u);
}

TEST(Gf1Registers, ResetSequenceLeavesNoInterruptPending) {
  Card card;
  card.Reset();
  EXPECT_EQ(machine::Gf1In8(card.gf1(), 0x006), 0);
  EXPECT_EQ(card.Read8(0x8F), 0xE0);
  EXPECT_EQ(card.Read8(0x41), 0);
  EXPECT_EQ(card.Read8(0x49), 0);
  EXPECT_EQ(card.Read8(0x4C), 3);
  card.Select(0);
  EXPECT_EQ(card.Read8(0x80), 3);
  EXPECT_EQ(card.Read8(0x8D), 3);
  EXPECT_EQ(card.Read16(0x89), kVolumeLowest);
  EXPECT_EQ(card.Read8(0x86), 0x3F);
}

TEST(Gf1Registers, HoldingResetStopsVoicesAndKeepsMemory) {
  Card card;
  card.Reset(28);
  card.Poke(0x400, 0x42);
  card.Program(3, 0x400, 0x400, 0x500, 0x400, kVolumeLoudest, 7, 0x08);
  card.Write8(0x4C, 0);
  EXPECT_EQ(machine::Gf1ActiveVoices(card.gf1()), 14u);
  card.Select(3);
  EXPECT_EQ(card.Read8(0x80) & 1, 1);
  EXPECT_EQ(card.Read16(0x89), 0);
  EXPECT_EQ(card.Peek(0x400), 0x42);
}

TEST(Gf1Registers, WaveInterruptIsReportedAndAcknowledged) {
  Card card;
  card.Reset();
  card.Upload(0x100, std::vector<int8_t>(8, 10));
  card.Program(6, 0x100, 0x100, 0x108, 0x400, kVolumeLoudest, 7, 0x20);  // once, IRQ enabled
  card.Render(20);
  EXPECT_EQ(machine::Gf1In8(card.gf1(), 0x006) & 0x20, 0x20);
  EXPECT_EQ(card.Read8(0x8F), 0x40 | 0x20 | 6);  // bit 7 clear: wave IRQ of voice 6
  EXPECT_EQ(machine::Gf1In8(card.gf1(), 0x006), 0);
  EXPECT_EQ(card.Read8(0x8F), 0xE0);
}

TEST(Gf1Registers, PortsWithoutARegisterReadOpenBus) {
  Card card;
  EXPECT_EQ(machine::Gf1In8(card.gf1(), 0x000), 0xFF);  // mix control is write-only
  EXPECT_EQ(machine::Gf1In8(card.gf1(), 0x10F), 0xFF);
}

}  // namespace
}  // namespace gf1_test
