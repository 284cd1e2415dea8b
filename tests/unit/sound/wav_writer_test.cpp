// The resampler and the WAV writer that carry the card's frames to files.
#include "machine/sound/wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "machine/gf1/gf1.h"
#include "machine/sound/resampler.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Sine(double hz, double rate, size_t frames, double amplitude) {
  std::vector<int16_t> s(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * i / rate)));
    s[2 * i] = v;
    s[2 * i + 1] = static_cast<int16_t>(-v);
  }
  return s;
}

// Amplitude of the component at `hz` in the left channel (Goertzel over a Hann window).
double Amplitude(const std::vector<int16_t>& stereo, double hz, double rate, size_t from,
                 size_t n) {
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
    const double x = stereo[2 * (from + i)] * w;
    re += x * std::cos(2 * kPi * hz * i / rate);
    im += x * std::sin(2 * kPi * hz * i / rate);
    wsum += w;
  }
  return 2 * std::hypot(re, im) / wsum;
}

std::vector<int16_t> Resample(const std::vector<int16_t>& in, uint32_t voices, uint32_t out_rate,
                              size_t chunk = 1000) {
  machine::Resampler r(machine::kGf1VoiceClock, voices, out_rate);
  std::vector<int16_t> out;
  for (size_t i = 0; i < in.size() / 2; i += chunk) {
    r.Push(&in[2 * i], std::min(chunk, in.size() / 2 - i), out);
  }
  r.Finish(out);
  return out;
}

TEST(Gf1Resampler, KeepsPitchAndLevel) {
  for (uint32_t voices : {14u, 20u, 32u}) {
    const double in_rate = 617400.0 / voices;
    for (double hz : {440.0, 0.1 * in_rate, 0.35 * in_rate}) {
      const auto out = Resample(Sine(hz, in_rate, 30000, 16000), voices, 44100);
      const size_t n = 16384;
      const size_t from = (out.size() / 2 - n) / 2;
      EXPECT_NEAR(20 * std::log10(Amplitude(out, hz, 44100, from, n) / 16000), 0.0, 0.1)
          << hz << " Hz at " << voices << " voices";
    }
  }
}

TEST(Gf1Resampler, SuppressesImagesAndAliases) {
  // 20 voices to 44100 Hz: a 12 kHz tone's image would lie at 30870 - 12000 Hz.
  const auto up = Resample(Sine(12000, 30870, 30000, 16000), 20, 44100);
  const size_t n = 16384, from = (up.size() / 2 - n) / 2;
  EXPECT_LT(20 * std::log10(Amplitude(up, 30870 - 12000, 44100, from, n) / 16000), -70.0);
  // 14 voices (44100 Hz) down to 22050 Hz: an 18 kHz tone would alias to 4050 Hz.
  const auto down = Resample(Sine(18000, 44100, 30000, 16000), 14, 22050);
  const size_t m = 8192, from2 = (down.size() / 2 - m) / 2;
  EXPECT_LT(20 * std::log10(Amplitude(down, 22050 - 18000, 22050, from2, m) / 16000), -70.0);
}

TEST(Gf1Resampler, OutputSpansTheInputTime) {
  struct Case {
    uint32_t voices, out_rate;
    size_t in_frames;
  };
  for (const Case& c : {Case{20, 44100, 30870}, Case{20, 44100, 1}, Case{17, 44100, 12345},
                        Case{20, 48000, 10001}, Case{14, 44100, 999}, Case{32, 96000, 5000}}) {
    const auto out =
        Resample(std::vector<int16_t>(2 * c.in_frames, 100), c.voices, c.out_rate, 777);
    // ceil(in * out_rate * voices / 617400)
    const uint64_t num = uint64_t{c.in_frames} * c.out_rate * c.voices;
    EXPECT_EQ(out.size() / 2, (num + machine::kGf1VoiceClock - 1) / machine::kGf1VoiceClock)
        << c.voices << " voices to " << c.out_rate;
  }
}

TEST(Gf1Resampler, ConstantInputComesOutUnchanged) {
  const auto out = Resample(std::vector<int16_t>(2 * 5000, -1234), 20, 44100);
  const size_t settle = 40;  // the filter's reach at both ends
  for (size_t i = settle; i + settle < out.size() / 2; ++i) ASSERT_EQ(out[2 * i], -1234) << i;
}

TEST(Gf1Resampler, FullScaleInputSaturatesWithoutWrapping) {
  for (uint32_t voices : {14u, 20u, 27u, 32u}) {
    machine::Resampler r(machine::kGf1VoiceClock, voices, voices == 14 ? 22050 : 48000);
    EXPECT_LT(r.MaxGain(), 3.99) << "the 32-bit sums have room for any input";
  }
  std::vector<int16_t> square(2 * 4000);
  for (size_t i = 0; i < 4000; ++i)
    square[2 * i] = square[2 * i + 1] = (i / 50) % 2 ? -32768 : 32767;
  const auto out = Resample(square, 20, 44100);
  // Where the input sits at +full scale, the output is high; overshoot clips, never flips sign.
  for (size_t j = 100; j + 100 < out.size() / 2; ++j) {
    const double t = j * 30870.0 / 44100;
    const double phase = std::fmod(t, 100.0);
    if (phase > 15 && phase < 35) {
      ASSERT_GT(out[2 * j], 30000) << j;
    } else if (phase > 65 && phase < 85) {
      ASSERT_LT(out[2 * j], -30000) << j;
    }
  }
}

class WavFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("gf1_wav_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::vector<uint8_t> Bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
  }
  static uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
  }

  std::filesystem::path dir_;
};

TEST_F(WavFileTest, FinishedFileHasHeaderAndFrames) {
  const auto path = dir_ / "out.wav";
  machine::WavWriter w;
  ASSERT_TRUE(w.Open(path.string(), 44100));
  const std::vector<int16_t> frames = {1, -1, 300, -300, 32767, -32768};
  ASSERT_TRUE(w.Write(frames.data(), 3));
  EXPECT_FALSE(std::filesystem::exists(path)) << "only a finished file takes its name";
  ASSERT_TRUE(w.Finish());
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
  const auto b = Bytes(path);
  ASSERT_EQ(b.size(), 44u + 12);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(U32(b, 4), 36u + 12);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U16(b, 20), 1);  // PCM
  EXPECT_EQ(U16(b, 22), 2);
  EXPECT_EQ(U32(b, 24), 44100u);
  EXPECT_EQ(U32(b, 28), 44100u * 4);
  EXPECT_EQ(U16(b, 32), 4);
  EXPECT_EQ(U16(b, 34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(U32(b, 40), 12u);
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(static_cast<int16_t>(U16(b, 44 + 2 * i)), frames[i]);
}

TEST_F(WavFileTest, UnfinishedFileLeavesNothingBehind) {
  const auto path = dir_ / "dropped.wav";
  {
    machine::WavWriter w;
    ASSERT_TRUE(w.Open(path.string(), 44100));
    const int16_t frame[2] = {5, 5};
    ASSERT_TRUE(w.Write(frame, 1));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  machine::WavWriter w;
  EXPECT_FALSE(w.Open((dir_ / "no" / "such" / "dir.wav").string(), 44100));
  EXPECT_NE(w.error().find("cannot create"), std::string::npos) << w.error();
}

TEST_F(WavFileTest, CardFramesAtTheCardsOwnRate) {
  const auto path = dir_ / "own.wav";
  machine::Gf1WavWriter w;
  ASSERT_TRUE(w.Open(path.string(), 0));
  const auto tone = Sine(1000, 30870, 3000, 8000);
  ASSERT_TRUE(w.Write(tone.data(), 3000, 20));
  ASSERT_TRUE(w.Finish());
  const auto b = Bytes(path);
  EXPECT_EQ(U32(b, 24), 30870u);
  ASSERT_EQ(U32(b, 40), 3000u * 4);
  for (size_t i = 0; i < tone.size(); ++i)
    ASSERT_EQ(static_cast<int16_t>(U16(b, 44 + 2 * i)), tone[i]);
}

TEST_F(WavFileTest, CardFramesResampledTo44100ByDefault) {
  const auto path = dir_ / "default.wav";
  machine::Gf1WavWriter w;
  ASSERT_TRUE(w.Open(path.string()));
  const auto tone = Sine(1000, 30870, 30870, 8000);  // one second
  for (size_t i = 0; i < 30870; i += 4096)
    ASSERT_TRUE(w.Write(&tone[2 * i], std::min<size_t>(4096, 30870 - i), 20));
  ASSERT_TRUE(w.Finish());
  const auto b = Bytes(path);
  EXPECT_EQ(U32(b, 24), 44100u);
  EXPECT_EQ(U32(b, 40), 44100u * 4);
}

}  // namespace
