// A recording's summary warns of gaps of silence inside the sound and of a recording longer than
// its song by more than a second (scripts/run-dos prints what wavgaps says).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/sound/wav_writer.h"
#include "tools/wavgaps/wav_gaps.h"

namespace {

constexpr uint32_t kRate = 44100;

// `seconds` of stereo sound (a quiet square wave, never 0) with silences planted at
// {start, length} in seconds.
wavgaps::Pcm Recording(double seconds, const std::vector<std::pair<double, double>>& silences) {
  wavgaps::Pcm pcm;
  pcm.rate = kRate;
  pcm.channels = 2;
  const size_t frames = size_t(seconds * kRate);
  pcm.samples.resize(frames * 2);
  for (size_t f = 0; f < frames; ++f)
    pcm.samples[2 * f] = pcm.samples[2 * f + 1] = int16_t(f / 50 % 2 ? 300 : -300);
  for (auto [start, length] : silences)
    for (size_t f = size_t(start * kRate); f < size_t((start + length) * kRate) && f < frames; ++f)
      pcm.samples[2 * f] = pcm.samples[2 * f + 1] = 0;
  return pcm;
}

TEST(WavGaps, WarnsOfGapsInsideTheSoundAndOfARecordingLongerThanTheSong) {
  struct Case {
    const char* what;
    double seconds;
    std::vector<std::pair<double, double>> silences;
    double song;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"whole", 10, {}, 10, {}},
      {"silence before and after the sound is no gap", 10, {{0, 1.5}, {9, 1}}, 10, {}},
      {"one planted gap", 10, {{4, 0.9}}, 10,
       {"warning: the recording has 1 gap of silence (0.90 s in all): the host did not keep up"}},
      {"three gaps", 10, {{2, 0.1}, {5, 0.25}, {7, 0.05}}, 10,
       {"warning: the recording has 3 gaps of silence (0.40 s in all): the host did not keep up"}},
      {"a silence shorter than 50 ms is a rest", 10, {{3, 0.04}}, 10, {}},
      {"up to a second longer than the song", 10.9, {}, 10, {}},
      {"more than a second longer", 11.5, {}, 10,
       {"warning: the recording lasts 11.5 s, 1.5 s longer than the song (10.0 s)"}},
      {"no song given: no length check", 30, {}, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wavgaps::Warnings(Recording(c.seconds, c.silences), c.song), c.warnings) << c.what;
}

// The tool on files: one the project's writer wrote, and a capture cut short as DOSBox leaves it
// (its sizes and rate never filled in), read to its end at the rate given.
TEST(WavGaps, ReadsWrittenAndCutShortFiles) {
  const std::string dir = std::filesystem::temp_directory_path() / ("wavgaps-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const wavgaps::Pcm planted = Recording(6, {{2, 0.5}});
  machine::WavWriter writer;
  ASSERT_TRUE(writer.Open(dir + "/planted.wav", kRate));
  ASSERT_TRUE(writer.Write(planted.samples.data(), planted.frames()));
  ASSERT_TRUE(writer.Finish());
  {
    std::ifstream in(dir + "/planted.wav", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bytes.replace(4, 4, std::string(4, '\0'));   // RIFF size
    bytes.replace(24, 8, std::string(8, '\0'));  // rate and byte rate
    bytes.replace(40, 4, std::string(4, '\0'));  // data size
    std::ofstream(dir + "/cut.wav", std::ios::binary) << bytes;
  }
  for (const char* name : {"planted.wav", "cut.wav"}) {
    const std::string command = std::string(BIN_DIR) + "/wavgaps " + dir + "/" + name +
                                " --song 4 --rate 44100 > " + dir + "/out.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << name;
    std::ifstream in(dir + "/out.txt");
    std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(out,
              "6.0 s of sound\n"
              "warning: the recording has 1 gap of silence (0.50 s in all): the host did not keep up\n"
              "warning: the recording lasts 6.0 s, 2.0 s longer than the song (4.0 s)\n")
        << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
