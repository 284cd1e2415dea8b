#pragma once
// Drives the GF1 model through its ports the way the player's card layer does.
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/gf1/gf1.h"

namespace gf1_test {

using machine::Gf1;

constexpr uint16_t kVoiceSelect = 0x102;
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kData16 = 0x104;
constexpr uint16_t kData8 = 0x105;
constexpr uint16_t kDram = 0x107;

// The player's lowest and loudest volume words.
constexpr uint16_t kVolumeLowest = 0x4E20;
constexpr uint16_t kVolumeLoudest = 0xDF80;

struct Card {
  std::unique_ptr<Gf1> chip = std::make_unique<Gf1>();

  Card() { machine::Gf1PowerOn(*chip); }
  Gf1& gf1() { return *chip; }

  void Select(uint8_t voice) { machine::Gf1Out8(*chip, kVoiceSelect, voice); }
  void Write8(uint8_t reg, uint8_t v) {
    machine::Gf1Out8(*chip, kRegisterSelect, reg);
    machine::Gf1Out8(*chip, kData8, v);
  }
  void Write16(uint8_t reg, uint16_t v) {
    machine::Gf1Out8(*chip, kRegisterSelect, reg);
    machine::Gf1Out16(*chip, kData16, v);
  }
  uint8_t Read8(uint8_t reg) {
    machine::Gf1Out8(*chip, kRegisterSelect, reg);
    return machine::Gf1In8(*chip, kData8);
  }
  uint16_t Read16(uint8_t reg) {
    machine::Gf1Out8(*chip, kRegisterSelect, reg);
    return machine::Gf1In16(*chip, kData16);
  }

  void Poke(uint32_t address, uint8_t value) {
    Write16(0x43, static_cast<uint16_t>(address));
    Write8(0x44, static_cast<uint8_t>(address >> 16));
    machine::Gf1Out8(*chip, kDram, value);
  }
  uint8_t Peek(uint32_t address) {
    Write16(0x43, static_cast<uint16_t>(address));
    Write8(0x44, static_cast<uint8_t>(address >> 16));
    return machine::Gf1In8(*chip, kDram);
  }
  void Upload(uint32_t address, const std::vector<int8_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) Poke(address + i, static_cast<uint8_t>(samples[i]));
  }

  // The player's reset: run, voice count, every voice stopped, DACs on, lowest volume, outputs on.
  void Reset(uint8_t active_voices = 20) {
    machine::Gf1Out8(*chip, 0x000, 3);
    Write8(0x4C, 0);
    Write8(0x4C, 1);
    Write8(0x41, 0);
    Write8(0x45, 0);
    Write8(0x49, 0);
    Write8(0x0E, static_cast<uint8_t>(0xC0 | (active_voices - 1)));
    machine::Gf1In8(*chip, 0x006);
    Read8(0x41);
    Read8(0x49);
    Read8(0x8F);
    for (int v = 31; v >= 0; --v) {
      Select(static_cast<uint8_t>(v));
      Write8(0x00, 3);
      Write8(0x0D, 3);
    }
    Write8(0x4C, 3);
    for (uint8_t v = 0; v < active_voices; ++v) {
      Select(v);
      Write8(0x06, 0x3F);
      Write16(0x09, kVolumeLowest);
    }
    machine::Gf1Out8(*chip, 0x000, 0);
  }

  static uint16_t HighForm(uint32_t a) { return static_cast<uint16_t>(a >> 7); }
  static uint16_t LowForm(uint32_t a) { return static_cast<uint16_t>(a << 9); }

  // Current position, loop start and end, then the mode, as the player programs a voice.
  void Program(uint8_t voice, uint32_t start, uint32_t loop_start, uint32_t end, uint16_t fc,
               uint16_t volume, uint8_t pan, uint8_t mode) {
    Select(voice);
    Write8(0x00, 3);
    Write16(0x0A, HighForm(start));
    Write16(0x0B, LowForm(start));
    Write16(0x02, HighForm(loop_start));
    Write16(0x03, LowForm(loop_start));
    Write16(0x04, HighForm(end));
    Write16(0x05, LowForm(end));
    Write16(0x01, fc);
    Write16(0x09, volume);
    Write8(0x0C, pan);
    Write8(0x00, mode);
  }

  uint32_t Position(uint8_t voice) {
    Select(voice);
    const uint32_t h = Read16(0x8A);
    const uint32_t l = Read16(0x8B);
    return (h << 16 | l) & 0x1FFFFFFF;  // address << 9 | fraction
  }

  // Renders frames, left and right interleaved.
  std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(2 * frames);
    machine::Gf1Render(*chip, out.data(), frames);
    return out;
  }
};

inline std::vector<int16_t> Channel(const std::vector<int16_t>& stereo, int side) {
  std::vector<int16_t> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + side];
  return out;
}

}  // namespace gf1_test
