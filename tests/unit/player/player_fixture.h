#pragma once
// The player on a fresh virtual PC, with a stand-in card on the GF1's ports, tiny modules written
// to temporary files, and helpers to step the timer and read port traces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../documented_tables.h"
#include "../host_test_support.h"
#include "machine/dos_files.h"
#include "machine/machine.h"
#include "machine/port_bus.h"
#include "player/gf1/card.h"
#include "player/module.h"
#include "player/player.h"
#include "player/song.h"
#include "player/timer.h"
#include "tools/modfile/mod_writer.h"

namespace player_test {

constexpr uint16_t kBase = 0x220;

// A stand-in card: reads give all ones, as with no card, except the playing position of the
// selected voice, which a test sets (registers 0x8A/0x8B).
// The card's two forms of a DRAM address in its voice address registers: address bits 19..7 in
// the high register, bits 6..0 at the top of the low one (the fraction below them left 0).
inline uint16_t AddressHigh(uint32_t address) {
  return uint16_t(address >> 7);
}
inline uint16_t AddressLow(uint32_t address) {
  return uint16_t(address << 9);
}

struct StandInCard {
  static inline uint8_t selected_register = 0;
  static inline uint32_t playing_address = 0;

  static uint8_t In8(uint16_t) { return 0xFF; }
  static void Out8(uint16_t port, uint8_t value) {
    if (port == kBase + player::gf1::kRegisterSelectPort) selected_register = value;
  }
  static uint16_t In16(uint16_t) {
    if (selected_register == player::gf1::kReadCurrentAddressHigh)
      return AddressHigh(playing_address);
    if (selected_register == player::gf1::kReadCurrentAddressLow)
      return AddressLow(playing_address);
    return 0xFFFF;
  }
  static void Out16(uint16_t, uint16_t) {}

  static void Attach() {
    selected_register = 0;
    playing_address = 0;
    machine::ClaimPorts(kBase, kBase + player::gf1::kLastPort,
                        machine::PortDevice{In8, Out8, In16, Out16});
  }
};

// One port access as modtrace prints it, without the interrupt number: "out 8 103 0D".
inline std::string Access(bool write, int width, uint16_t offset, uint16_t value) {
  char text[32];
  snprintf(text, sizeof text, width == 8 ? "%s 8 %03X %02X" : "%s 16 %03X %04X",
           write ? "out" : "in", unsigned(offset), unsigned(value));
  return text;
}

// Builders of expected traces, one GF1 access pattern each.
using Trace = std::vector<std::string>;
inline Trace& operator+=(Trace& a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Trace Out8(uint16_t offset, uint8_t value) {
  return {Access(true, 8, offset, value)};
}
inline Trace In8(uint16_t offset, uint8_t value = 0xFF) {
  return {Access(false, 8, offset, value)};
}
inline Trace Reg8(uint8_t reg, uint8_t value) {
  return {Access(true, 8, 0x103, reg), Access(true, 8, 0x105, value)};
}
inline Trace Reg16(uint8_t reg, uint16_t value) {
  return {Access(true, 8, 0x103, reg), Access(true, 16, 0x104, value)};
}
inline Trace Select(uint8_t voice) {
  return Out8(0x102, voice);
}
inline Trace Delay() {
  Trace t;
  for (int i = 0; i < 6; ++i) t += In8(0x000);
  return t;
}
// Voice address registers in the high and low forms.
inline Trace Address(uint8_t high_reg, uint32_t address) {
  Trace t = Reg16(high_reg, AddressHigh(address));
  t += Reg16(uint8_t(high_reg + 1), AddressLow(address));
  return t;
}
inline Trace Ramp(uint16_t from, uint16_t to) {
  Trace t = Reg8(0x0D, 3);
  bool down = from >= to;
  t += Reg16(0x07, down ? to : from);
  t += Reg16(0x08, down ? from : to);
  t += Reg8(0x0D, down ? 0x40 : 0x00);
  return t;
}

// The card volume words of volume indexes 0..63, as the card's volume register takes them.
using test_support::kCardVolumeWords;

// The card volume word of volume v (0..63) at the module's scale: v * scale / 64, rounded half up.
inline uint16_t Level(int volume, int scale = 64) {
  return kCardVolumeWords[(volume * scale + 32) >> 6];
}

// A 31-sample module with one 4-channel pattern, sample 1 of `length` bytes at volume 48.
inline modfile::Module OnePatternModule(int length = 1000, const std::string& tag = "M.K.") {
  modfile::Module mod;
  mod.tag = tag;
  std::vector<int8_t> data(static_cast<size_t>(length));
  for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t(i * 7 + 1);
  mod.samples[0] = {.name = "one", .data = data, .volume = 48};
  mod.patterns.emplace_back(mod.Channels());
  mod.orders = {0};
  return mod;
}

inline void RunInterrupts(uint64_t count) {
  machine::RunTimerInterrupts(count);
}

// Runs the timer until `ticks` more ticks have happened; returns after the interrupt of the
// last one (before its voice passes).
inline void RunTicks(int ticks) {
  for (int seen = 0; seen < ticks;) {
    machine::RunTimerInterrupts(1);
    if (player::SubTick == 0) ++seen;
  }
}

// The state of one channel right after each of the next `ticks` ticks.
inline std::vector<player::ChannelState> ChannelAfterTicks(int ticks, int channel = 0) {
  std::vector<player::ChannelState> states;
  for (int i = 0; i < ticks; ++i) {
    RunTicks(1);
    states.push_back(player::Channels[channel]);
  }
  return states;
}

// The card's port accesses recorded since StartPortRecording, as strings.
inline Trace CardAccesses() {
  Trace trace;
  for (const machine::PortAccess& a : machine::RecordedPortAccesses())
    if (a.port >= kBase && a.port <= kBase + player::gf1::kLastPort)
      trace.push_back(Access(a.write, a.width, uint16_t(a.port - kBase), a.value));
  return trace;
}

// Card memory as the recorded accesses wrote it: address -> byte.
inline std::map<uint32_t, uint8_t> CardMemoryWrites() {
  std::map<uint32_t, uint8_t> memory;
  uint8_t reg = 0;
  uint32_t low = 0, high = 0;
  for (const machine::PortAccess& a : machine::RecordedPortAccesses()) {
    uint16_t offset = uint16_t(a.port - kBase);
    if (!a.write || a.port < kBase || a.port > kBase + player::gf1::kLastPort) continue;
    if (offset == 0x103) reg = uint8_t(a.value);
    if (offset == 0x104 && reg == 0x43) low = a.value;
    if (offset == 0x105 && reg == 0x44) high = a.value;
    if (offset == 0x107) memory[high << 16 | low] = uint8_t(a.value);
  }
  return memory;
}

class PlayerTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    unsetenv("ULTRASND");
    // As in a freshly started program: a load writes the card addresses of uploaded samples only,
    // so an empty sample would otherwise keep the address an earlier test's module gave it.
    for (uint32_t& address : player::SampleDramAddress) address = 0;
    player::StartPlayer();
    StandInCard::Attach();
    player::ResetPlayer();
  }
  void TearDown() override {
    for (const std::string& path : temp_files_) unlink(path.c_str());
  }

  // Writes the bytes to a temporary file; returns its DOS path.
  std::string WriteTemp(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/ptXXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    temp_files_.push_back(name);
    return machine::DosPathOfHostFile(name);
  }

  void LoadBytes(const std::vector<uint8_t>& bytes) {
    player::LoadModule(platform::Str(WriteTemp(bytes).c_str()));
  }
  void Load(const modfile::Module& mod) { LoadBytes(modfile::WriteMod(mod)); }
  void Play(const modfile::Module& mod) {
    Load(mod);
    ASSERT_TRUE(player::ModuleLoaded);
    player::StartMusic();
    ASSERT_TRUE(player::MusicPlaying);
  }

 private:
  std::vector<std::string> temp_files_;
};

}  // namespace player_test
