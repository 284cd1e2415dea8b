// Files nobody here wrote: modules with random header fields, random cells and random cuts load
// and play without leaving the player's tables, and the song's state stays within its ranges.
// (Run under the sanitizers, SANITIZE=ON, this also proves that no access leaves its array.)
#include <random>

#include "player_fixture.h"

namespace {

using namespace player_test;

using BadModuleTest = PlayerTest;

std::vector<uint8_t> RandomModule(std::mt19937& random) {
  auto byte = [&random] { return uint8_t(random()); };
  const char* tags[] = {"M.K.", "6CHN", "8CHN", ""};
  modfile::Module mod = OnePatternModule(200, tags[random() % 4]);
  mod.patterns.assign(3, modfile::Pattern(mod.Channels()));
  mod.orders = {0, 1, 2, 1};
  for (int s = 1; s < (mod.FifteenSamples() ? 15 : 31); s += 3)
    mod.samples[size_t(s)].data.assign(random() % 3000, int8_t(s));
  std::vector<uint8_t> bytes = modfile::WriteMod(mod);
  modfile::Layout layout = modfile::LayoutOf(mod);
  int samples = mod.FifteenSamples() ? 15 : 31;
  for (int s = 0; s < samples; ++s) {  // finetune, volume, loop start and length at random
    size_t header = layout.sample_headers + size_t(s) * 30;
    for (size_t field = 24; field < 30; ++field)
      if (random() % 2) bytes[header + field] = byte();
    if (random() % 8 == 0) bytes[header + 22] = byte();  // the length too, now and then
  }
  if (random() % 2) bytes[layout.song_length] = byte();
  if (random() % 2) bytes[layout.song_length + 1] = byte();
  for (int i = 0; i < 6; ++i) bytes[layout.order_table + random() % 128] = uint8_t(random() % 40);
  for (size_t i = layout.pattern_data; i < layout.sample_data.front(); ++i)
    if (random() % 3) bytes[i] = byte();  // cells of every kind: effects, parameters, samples
  if (random() % 3 == 0) bytes.resize(random() % bytes.size());
  return bytes;
}

void ExpectStateInRange() {
  ASSERT_LE(player::CurrentRow, 63);
  ASSERT_LE(player::CurrentOrder, 128);
  ASSERT_GE(player::Speed, 1);
  ASSERT_LE(player::Speed, 31);
  ASSERT_LE(player::BreakRow, 63);
  for (int c = 0; c < player::ChannelCount; ++c) {
    const player::ChannelState& channel = player::Channels[c];
    ASSERT_LE(channel.Volume, 63) << c;
    ASSERT_LE(channel.Period, 907) << c;
    ASSERT_LE(channel.NotePeriod, 907) << c;
    ASSERT_LE(channel.FinetuneRow, 15 * 72) << c;
    ASSERT_LE(channel.Sample, 31) << c;
    ASSERT_LE(channel.ArpStep, 4) << c;
    if (channel.SampleEnd > 0) {
      ASSERT_LT(channel.StartOffset, channel.SampleEnd) << c;
    }
  }
}

TEST_F(BadModuleTest, RandomModulesLoadAndPlayWithinTheirRanges) {
  int loaded = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    LoadBytes(RandomModule(random));
    if (!player::ModuleLoaded) continue;
    ++loaded;
    player::StartMusic();
    for (int i = 0; i < 3000; ++i) {
      RunInterrupts(1);
      if (player::SubTick == 0) {
        ASSERT_NO_FATAL_FAILURE(ExpectStateInRange());
      }
    }
    player::UnloadModule();
  }
  EXPECT_GE(loaded, 50);  // short files still load
}

}  // namespace
