// The GUS mixing model against the figures it is written from: the card's step and volume
// arithmetic, DOSBox 0.74's rounding of steps to 1/2048 sample at 44.1 kHz, its exponential volume
// curve, and its whole 1 ms mixer ticks.
#include "tests/dosbox/gus_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using gus_model::Form;
using gus_model::GusModel;

// Register writes as the player makes them: register select, then the data port.
void Reg8(GusModel& card, uint8_t reg, uint8_t value) {
  card.Write8(0x103, reg);
  card.Write8(0x105, value);
}
void Reg16(GusModel& card, uint8_t reg, uint16_t value) {
  card.Write8(0x103, reg);
  card.Write16(0x104, value);
}

// 20 active voices; voice 0 loops over card memory 0..255 filled by `byte`, hard left, at the
// volume word `volume`, at frequency control `fc`.
void PlayVoice(GusModel& card, uint8_t (*byte)(int), uint16_t volume, uint16_t fc) {
  Reg8(card, 0x0E, 0xC0 | 19);
  for (int a = 0; a < 256; ++a) {
    Reg16(card, 0x43, uint16_t(a));
    Reg8(card, 0x44, 0);
    card.Write8(0x107, byte(a));
  }
  card.Write8(0x102, 0);
  Reg8(card, 0x0C, 0);   // pan: hard left
  Reg16(card, 0x02, 0);  // loop start 0
  Reg16(card, 0x03, 0);
  Reg16(card, 0x04, 0x0001);  // loop end 255: high form 255 >> 7, low form 255 << 9
  Reg16(card, 0x05, 0xFE00);
  Reg16(card, 0x0A, 0);
  Reg16(card, 0x0B, 0);
  Reg8(card, 0x0D, 3);  // no ramp
  Reg16(card, 0x09, volume);
  Reg16(card, 0x01, fc);
  Reg8(card, 0x00, 0x08);  // loop forwards
}

std::vector<int16_t> Left(GusModel& card, size_t frames) {
  std::vector<int16_t> stereo, left;
  card.Mix(frames, stereo);
  for (size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
  return left;
}

uint8_t Ramp(int a) {
  return uint8_t(a < 128 ? a : 0);  // a straight line: interpolated, the position itself
}
uint8_t Constant64(int) {
  return 64;
}

// FC 1024 is one sample per card frame: at 20 voices, 30870 a second, so 0.7 sample per output
// frame at 44.1 kHz. DOSBox rounds that down to 1433/2048; after 100 frames the voice is 0.0293
// sample behind the card's. The ramp's value at position p is p (times 256 as a 16-bit sample).
TEST(GusModel, DosBoxFloorsEachStepTo1Of2048SampleTheCardDoesNot) {
  GusModel dosbox(Form::kDosBox), card(Form::kCard);
  PlayVoice(dosbox, Ramp, 0xFFF0, 1024);
  PlayVoice(card, Ramp, 0xFFF0, 1024);
  const std::vector<int16_t> d = Left(dosbox, 101), c = Left(card, 101);
  // DOSBox's top volume passes the sample as it is: 1433 * 100 / 2048 samples, times 256.
  EXPECT_EQ(d[100], 143300 * 256 / 2048);  // 17912
  // The card's top volume is 511/512 of it: 70 samples, times 256.
  EXPECT_NEAR(c[100], 70 * 256 * 511.0 / 512, 1.0);  // 17885
}

// Volume word 0xF000: exponent 15, mantissa 0. The card: (256 + 0) / 2^(24 - 15) = 1/2. DOSBox:
// 1.002709201^-(4095 - 3840) = 0.50163 (0.0235 dB a step), in whole 1/8192.
TEST(GusModel, VolumeCurvesCardPiecewiseLinearDosBoxExponential) {
  GusModel dosbox(Form::kDosBox), card(Form::kCard);
  PlayVoice(dosbox, Constant64, 0xF000, 1024);
  PlayVoice(card, Constant64, 0xF000, 1024);
  EXPECT_EQ(Left(card, 1)[0], 64 * 256 / 2);
  EXPECT_EQ(Left(dosbox, 1)[0], 64 * 256 * 4109 / 8192);  // 8192 * 0.50163 = 4109.4
}

// A trace whose running voice gets its volume at interrupt 10 (10 * 1193 / 1193182 s = 9.9985 ms):
// the card hears it from output frame 440; DOSBox from its next whole millisecond, frame 441
// (10 ms), or 463 with its milliseconds 0.5 ms later against the timer (10.5 ms).
TEST(GusModel, DosBoxHearsWritesFromItsNextWholeMillisecond) {
  char path[] = "/tmp/gus_model_test_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* trace = fdopen(fd, "w");
  std::fprintf(trace, "0 out 8 103 0E\n0 out 8 105 D3\n");  // 20 voices
  for (int a = 0; a < 4; ++a)
    std::fprintf(trace, "0 out 8 103 43\n0 out 16 104 %04X\n0 out 8 107 40\n", a);
  std::fprintf(trace,
               "0 out 8 102 00\n0 out 8 103 0C\n0 out 8 105 00\n"  // hard left
               "0 out 8 103 04\n0 out 16 104 0000\n0 out 8 103 05\n0 out 16 104 0600\n"
               "0 out 8 103 0D\n0 out 8 105 03\n0 out 8 103 09\n0 out 16 104 0000\n"
               "0 out 8 103 01\n0 out 16 104 0400\n0 out 8 103 00\n0 out 8 105 08\n"
               "10 out 8 103 09\n10 out 16 104 FFF0\n");  // silent until interrupt 10
  std::fclose(trace);
  auto first_sound = [&](Form form, double phase) {
    const std::vector<int16_t> out = gus_model::RenderTrace(path, form, 0.02, phase);
    size_t i = 0;
    while (i < out.size() && out[i] == 0) i += 2;
    return i / 2;
  };
  EXPECT_EQ(first_sound(Form::kCard, 0), 440u);
  EXPECT_EQ(first_sound(Form::kDosBox, 0), 441u);
  EXPECT_EQ(first_sound(Form::kDosBox, 0.5), 463u);
  unlink(path);
}

}  // namespace
