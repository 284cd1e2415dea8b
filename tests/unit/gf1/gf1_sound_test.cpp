// What the GF1 model sounds like: tones built here, played through the registers as a driver does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/unit/gf1/gf1_driver.h"

namespace gf1_test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLeft = 0;
constexpr int kRight = 1;

// One cycle of a sine, `length` samples, plus the copy of its first sample that follows a loop.
std::vector<int8_t> SineCycle(int length, double amplitude = 120) {
  std::vector<int8_t> s(length + 1);
  for (int i = 0; i <= length; ++i) {
    s[i] = static_cast<int8_t>(std::lround(amplitude * std::sin(2 * kPi * (i % length) / length)));
  }
  return s;
}

// Cycles per frame from upward zero crossings (interpolated), after `skip` frames.
double CyclesPerFrame(const std::vector<int16_t>& x, size_t skip) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = skip + 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = (i - 1) + static_cast<double>(-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) / (last - first) : 0;
}

int PeakAbs(const std::vector<int16_t>& x) {
  int peak = 0;
  for (int16_t v : x) peak = std::max(peak, std::abs(int{v}));
  return peak;
}

double Energy(const std::vector<int16_t>& x) {
  double e = 0;
  for (int16_t v : x) e += static_cast<double>(v) * v;
  return e;
}

TEST(Gf1Sound, LoopedSampleHasThePitchOfItsFrequencyControl) {
  constexpr int kLength = 64;
  constexpr uint32_t kAt = 0x21000;
  // FC values the player writes (periods 428, 108, 908, and Hz / 30) and round ones.
  const uint16_t fcs[] = {276, 1094, 130, 278, 0x400, 0x1000};
  for (uint8_t voices : {14, 20, 32}) {
    for (uint16_t fc : fcs) {
      Card card;
      card.Reset(voices);
      card.Upload(kAt, SineCycle(kLength));
      card.Program(0, kAt, kAt, kAt + kLength, fc, kVolumeLoudest, 0, 0x08);
      const double expected_hz = fc * (617400.0 / voices) / 1024 / kLength;
      const size_t frames = static_cast<size_t>(60 * (617400.0 / voices) / expected_hz);
      const double measured_hz =
          CyclesPerFrame(Channel(card.Render(frames), kLeft), 4) * 617400.0 / voices;
      EXPECT_NEAR(measured_hz / expected_hz, 1.0, 0.001)
          << "FC " << fc << ", " << int{voices} << " voices";
    }
  }
}

TEST(Gf1Sound, LoopEndIsExclusive) {
  // Start 0, end 255, FC 1.0: the output repeats every 255 frames exactly.
  Card card;
  card.Reset();
  std::vector<int8_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<int8_t>(i - 128);
  card.Upload(0, ramp);
  card.Program(0, 0, 0, 255, 0x400, kVolumeLoudest, 0, 0x08);
  const auto left = Channel(card.Render(1200), kLeft);
  for (size_t i = 0; i + 255 < left.size(); ++i) ASSERT_EQ(left[i], left[i + 255]) << i;
  EXPECT_NE(left[0], left[256]);
}

TEST(Gf1Sound, OneShotStopsAtItsEnd) {
  struct Case {
    uint16_t fc;
    int sounding_frames;
  };
  for (const Case& c : {Case{0x400, 100}, Case{0x200, 200}, Case{0x800, 50}}) {
    Card card;
    card.Reset();
    card.Upload(0x3000, std::vector<int8_t>(100, 100));  // followed by zeros
    card.Program(1, 0x3000, 0x3000, 0x3000 + 100, c.fc, kVolumeLoudest, 0, 0x00);
    const auto left = Channel(card.Render(400), kLeft);
    int sounding = 0;
    for (int16_t v : left) sounding += v != 0;
    EXPECT_EQ(sounding, c.sounding_frames) << "FC " << c.fc;
    for (int i = 0; i < c.sounding_frames; ++i) EXPECT_NE(left[i], 0) << i;
    EXPECT_EQ(card.Read8(0x80) & 1, 1) << "stopped bit";
    EXPECT_EQ(card.Position(1), (0x3000u + 100) << 9) << "the position stays at the end";
  }
}

TEST(Gf1Sound, StoppedVoiceDoesNotMove) {
  Card card;
  card.Reset();
  card.Program(2, 0x500, 0x500, 0x600, 0x400, kVolumeLoudest, 7, 0x03);
  card.Render(100);
  EXPECT_EQ(card.Position(2), 0x500u << 9);
}

// The player's RampVolume: stop, bounds from the two words, then the direction.
void RampVolume(Card& card, uint16_t from, uint16_t to) {
  card.Write8(0x0D, 3);
  const bool down = from >= to;
  card.Write16(0x07, down ? to : from);
  card.Write16(0x08, down ? from : to);
  card.Write8(0x0D, down ? 0x40 : 0x00);
}

TEST(Gf1Sound, RampTakesTheFramesItsRateGives) {
  struct Case {
    uint8_t rate;
    uint16_t from, to;
    int frames;
  };
  const Case cases[] = {
      // Lowest to loudest: 0x4E2 -> 0xDF0 is 2318 volume steps.
      {0x3F, kVolumeLowest, kVolumeLoudest, 37},  // 63 a frame
      {0x01, kVolumeLowest, kVolumeLoudest, 2318},
      {0x48, kVolumeLowest, kVolumeLoudest, 290 * 8},  // 8 every 8 frames
      {0x81, 0xD000, 0xD100, 16 * 64},                 // 1 every 64 frames
      {0xC4, 0xD000, 0xD100, 4 * 512},                 // 4 every 512 frames
      {0x3F, kVolumeLoudest, kVolumeLowest, 37},       // 0xDF8 down to 0x4E0: 2328 steps
  };
  for (const Case& c : cases) {
    Card card;
    card.Reset();
    card.Select(4);
    card.Write8(0x06, c.rate);
    card.Write16(0x09, c.from);
    RampVolume(card, c.from, c.to);
    int frames = 0;
    while ((card.Read8(0x8D) & 1) == 0 && frames < 10000) {
      card.Render(1);
      ++frames;
      card.Select(4);
    }
    EXPECT_EQ(frames, c.frames) << "rate " << std::hex << int{c.rate};
    EXPECT_EQ(card.Read16(0x89), (c.to & 0xFF00)) << "the ramp ends on its bound";
  }
}

TEST(Gf1Sound, RampRaisesTheLevelSteadily) {
  Card card;
  card.Reset();
  card.Upload(0x800, std::vector<int8_t>(4, 100));
  card.Program(0, 0x800, 0x800, 0x801, 0, kVolumeLowest, 0, 0x03);  // held on a constant sample
  RampVolume(card, kVolumeLowest, kVolumeLoudest);
  const auto left = Channel(card.Render(60), kLeft);
  for (int i = 1; i < 60; ++i) EXPECT_GE(left[i], left[i - 1]) << i;
  EXPECT_LT(left[0], left[59] / 100);
}

TEST(Gf1Sound, PanZeroAndFifteenPutTheSoundOnOneSide) {
  struct Case {
    uint8_t pan;
    int silent_side;
  };
  for (const Case& c : {Case{0, kRight}, Case{15, kLeft}}) {
    Card card;
    card.Reset();
    card.Upload(0x1000, SineCycle(32));
    card.Program(0, 0x1000, 0x1000, 0x1000 + 32, 0x400, kVolumeLoudest, c.pan, 0x08);
    const auto out = card.Render(1000);
    EXPECT_EQ(PeakAbs(Channel(out, c.silent_side)), 0) << "pan " << int{c.pan};
    EXPECT_GT(PeakAbs(Channel(out, 1 - c.silent_side)), 7000) << "pan " << int{c.pan};
  }
}

TEST(Gf1Sound, PanKeepsThePowerAndMirrors) {
  std::vector<int16_t> left_of[16], right_of[16];
  for (uint8_t pan = 0; pan < 16; ++pan) {
    Card card;
    card.Reset();
    card.Upload(0x1000, SineCycle(32));
    card.Program(0, 0x1000, 0x1000, 0x1000 + 32, 0x400, kVolumeLoudest, pan, 0x08);
    const auto out = card.Render(3200);
    left_of[pan] = Channel(out, kLeft);
    right_of[pan] = Channel(out, kRight);
  }
  const double reference = Energy(left_of[0]);
  for (int pan = 0; pan < 16; ++pan) {
    const double db = 10 * std::log10((Energy(left_of[pan]) + Energy(right_of[pan])) / reference);
    EXPECT_NEAR(db, 0.0, 0.6) << "pan " << pan;
    EXPECT_EQ(left_of[pan], right_of[15 - pan]) << "pan " << pan;
  }
  EXPECT_GT(Energy(left_of[7]), Energy(right_of[7]));  // 7 lies left of the centre
}

TEST(Gf1Sound, LowestVolumeIsSixtyDecibelsBelowFullScale) {
  Card card;
  card.Reset();
  std::vector<int8_t> square(65);
  for (int i = 0; i < 65; ++i) square[i] = (i % 64) < 32 ? 127 : -128;
  card.Upload(0x2000, square);
  card.Program(0, 0x2000, 0x2000, 0x2000 + 64, 0x400, kVolumeLowest, 0, 0x08);
  const auto left = Channel(card.Render(2000), kLeft);
  const double peak_db = 20 * std::log10(PeakAbs(left) / 32767.0);
  EXPECT_LE(peak_db, -60.0);
  EXPECT_GT(PeakAbs(left), 0);  // very quiet, not cut off
  card.Write16(0x09, 0);        // volume 0 is silence
  EXPECT_EQ(PeakAbs(card.Render(200)), 0);
}

TEST(Gf1Sound, InterpolatesLinearlyBetweenSamples) {
  Card card;
  card.Reset();
  card.Upload(0x10, {0, 100, 100});
  card.Program(0, 0x10, 0x10, 0x12, 0x100, 0xFFF0, 0, 0x00);  // a quarter sample per frame
  const auto left = Channel(card.Render(4), kLeft);
  const double gain = 511.0 / 512;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(left[i], 100 * 256 * gain * i / 4, 1.0) << i;
}

TEST(Gf1Sound, FourLoudestVoicesStayBelowFullScale) {
  struct Case {
    uint8_t pans[4];
    int expected_peak;
  };
  // Worst case all on one side; the player's four-channel pans 6, 8, 8, 6.
  for (const Case& c : {Case{{0, 0, 0, 0}, 32256}, Case{{6, 8, 8, 6}, 24740}}) {
    Card card;
    card.Reset();
    card.Upload(0x100, std::vector<int8_t>(2, -128));
    for (uint8_t v = 0; v < 4; ++v)
      card.Program(v, 0x100, 0x100, 0x101, 0, kVolumeLoudest, c.pans[v], 0x03);
    const auto out = card.Render(10);
    EXPECT_NEAR(PeakAbs(out), c.expected_peak, 40);
    EXPECT_LT(PeakAbs(out), 32767);
  }
}

TEST(Gf1Sound, SumSaturatesInsteadOfWrapping) {
  for (int8_t level : {int8_t{127}, int8_t{-128}}) {
    Card card;
    card.Reset(32);
    card.Upload(0x100, std::vector<int8_t>(2, level));
    for (uint8_t v = 0; v < 32; ++v) card.Program(v, 0x100, 0x100, 0x101, 0, 0xFFF0, 0, 0x03);
    const auto out = card.Render(16);
    for (int16_t l : Channel(out, kLeft)) EXPECT_EQ(l, level > 0 ? 32767 : -32768);
    for (int16_t r : Channel(out, kRight)) EXPECT_EQ(r, 0);
  }
}

TEST(Gf1Sound, SumsRaisedByRampsWithinABlockSaturate) {
  // Two full-scale voices on the left start quiet (their sum would fit narrow sums) and ramp to
  // the top within the first few dozen frames of the block: the sum must saturate, not wrap.
  for (int8_t level : {int8_t{127}, int8_t{-128}}) {
    Card card;
    card.Reset();
    card.Upload(0x100, std::vector<int8_t>(2, level));
    for (uint8_t v = 0; v < 2; ++v) {
      card.Program(v, 0x100, 0x100, 0x101, 0, kVolumeLowest, 0, 0x03);
      card.Write8(0x06, 0x3F);  // 63 volume steps a frame
      RampVolume(card, kVolumeLowest, 0xFFF0);
    }
    const auto left = Channel(card.Render(400), kLeft);
    for (size_t i = 60; i < left.size(); ++i) {
      ASSERT_EQ(left[i], level > 0 ? 32767 : -32768) << "frame " << i;
    }
  }
}

TEST(Gf1Sound, SilentWithLineOutputOffDacsOffOrInReset) {
  struct Case {
    const char* what;
    uint8_t mix, reset;
    bool sounds;
  };
  const Case cases[] = {{"running", 0x00, 3, true},
                        {"line output off", 0x02, 3, false},
                        {"line input off only", 0x01, 3, true},
                        {"DACs off", 0x00, 1, false},
                        {"held in reset", 0x00, 0, false}};
  for (const Case& c : cases) {
    Card card;
    card.Reset();
    card.Upload(0x1000, SineCycle(32));
    card.Program(0, 0x1000, 0x1000, 0x1000 + 32, 0x400, kVolumeLoudest, 7, 0x08);
    machine::Gf1Out8(card.gf1(), 0x000, c.mix);
    card.Write8(0x4C, c.reset);
    EXPECT_EQ(PeakAbs(card.Render(500)) > 0, c.sounds) << c.what;
  }
}

TEST(Gf1Sound, PowerOnIsSilent) {
  Card card;
  EXPECT_EQ(PeakAbs(card.Render(1000)), 0);
}

TEST(Gf1Sound, BidirectionalLoopBouncesBetweenItsBounds) {
  Card card;
  card.Reset();
  std::vector<int8_t> ramp(101);
  for (int i = 0; i <= 100; ++i) ramp[i] = static_cast<int8_t>(i);
  card.Upload(0x4000, ramp);
  card.Program(0, 0x4000, 0x4000, 0x4000 + 100, 0x400 * 3, 0xFFF0, 0, 0x18);
  const auto left = Channel(card.Render(2000), kLeft);
  // A triangle: periodic over 2 * 100 samples at 3 samples a frame is 200 frames per 3 periods.
  for (size_t i = 0; i + 200 < left.size(); ++i) ASSERT_EQ(left[i], left[i + 200]) << i;
  const uint32_t pos = card.Position(0);
  EXPECT_GE(pos, 0x4000u << 9);
  EXPECT_LE(pos, (0x4000u + 100) << 9);
}

TEST(Gf1Sound, DecreasingVoicePlaysBackwards) {
  Card card;
  card.Reset();
  std::vector<int8_t> ramp(101);
  for (int i = 0; i <= 100; ++i) ramp[i] = static_cast<int8_t>(i);
  card.Upload(0x4000, ramp);
  card.Program(0, 0x4000 + 90, 0x4000, 0x4000 + 100, 0x400, 0xFFF0, 0, 0x40);  // once, backwards
  const auto left = Channel(card.Render(120), kLeft);
  for (int i = 1; i < 90; ++i) EXPECT_LT(left[i], left[i - 1]) << i;
  EXPECT_EQ(card.Read8(0x80) & 1, 1);
  EXPECT_EQ(card.Position(0), 0x4000u << 9);
}

TEST(Gf1Sound, OnlyActiveVoicesSound) {
  Card card;
  card.Reset(20);
  card.Upload(0x1000, SineCycle(32));
  card.Program(25, 0x1000, 0x1000, 0x1000 + 32, 0x400, kVolumeLoudest, 7, 0x08);
  EXPECT_EQ(PeakAbs(card.Render(100)), 0);
  EXPECT_EQ(card.Position(25), 0x1000u << 9) << "an inactive voice does not move";
  card.Write8(0x0E, 0xC0 | 25);  // 26 voices
  EXPECT_GT(PeakAbs(card.Render(100)), 1000);
}

TEST(Gf1Sound, SixteenBitVoiceReadsWordsWithinItsBank) {
  Card card;
  card.Reset();
  // Word address 0x48010 lies in the bank at 0x40000, at byte 0x40000 + 2 * 0x8010.
  const uint32_t word_address = 0x48010;
  const uint32_t byte_address = 0x40000 + 2 * 0x8010;
  const int16_t words[] = {1000, -2000, 3000, -4000, 0};
  for (int i = 0; i < 5; ++i) {
    card.Poke(byte_address + 2 * i, static_cast<uint8_t>(words[i]));
    card.Poke(byte_address + 2 * i + 1, static_cast<uint8_t>(words[i] >> 8));
  }
  card.Program(0, word_address, word_address, word_address + 4, 0x400, 0xFFF0, 0, 0x04);
  const auto left = Channel(card.Render(6), kLeft);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(left[i], words[i] * 511.0 / 512, 1.0) << i;
  EXPECT_EQ(card.Read8(0x80) & 1, 1);
}

// A register stream touching every voice register, with notes restarted part way.
void PlaySomething(Card& card, std::vector<int16_t>& out, const std::vector<size_t>& chunks) {
  card.Reset();
  card.Upload(0x1000, SineCycle(50));
  card.Upload(0x2000, SineCycle(17, 90));
  for (uint8_t v = 0; v < 20; ++v) {
    card.Program(v, v % 2 ? 0x1000 : 0x2000, v % 2 ? 0x1000 : 0x2000,
                 v % 2 ? 0x1000 + 50 : 0x2000 + 17, static_cast<uint16_t>(130 + 97 * v),
                 static_cast<uint16_t>(0xB000 + v * 0x100), v % 16, v % 3 ? 0x08 : 0x18);
  }
  size_t done = 0;
  for (size_t n : chunks) {
    std::vector<int16_t> part(2 * n);
    machine::Gf1Render(card.gf1(), part.data(), n);
    out.insert(out.end(), part.begin(), part.end());
    done += n;
    if (done >= 3000 && done - n < 3000) {
      card.Select(3);
      RampVolume(card, 0xC300, kVolumeLowest);
      card.Select(7);
      card.Write16(0x01, 2000);
    }
  }
}

TEST(Gf1Sound, IdenticalRegisterStreamsGiveIdenticalOutput) {
  std::vector<int16_t> once, again, pieces;
  Card a, b, c;
  PlaySomething(a, once, {3000, 7000});
  PlaySomething(b, again, {3000, 7000});
  std::vector<size_t> small;
  for (size_t total = 0; total < 3000;) {
    const size_t n = 1 + (total * 7919) % 97;
    small.push_back(std::min<size_t>(n, 3000 - total));
    total += small.back();
  }
  small.push_back(7000);
  PlaySomething(c, pieces, small);
  EXPECT_EQ(once, again);
  EXPECT_EQ(once, pieces) << "block boundaries must not change the output";
  EXPECT_GT(PeakAbs(once), 1000);

  // The state is plain data: a copy plays on exactly as the original.
  auto copy = std::make_unique<Gf1>();
  std::memcpy(static_cast<void*>(copy.get()), &a.gf1(), sizeof(Gf1));
  std::vector<int16_t> x(2 * 5000), y(2 * 5000);
  machine::Gf1Render(a.gf1(), x.data(), 5000);
  machine::Gf1Render(*copy, y.data(), 5000);
  EXPECT_EQ(x, y);
}

}  // namespace
}  // namespace gf1_test
