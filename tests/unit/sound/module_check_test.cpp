// What the renderer refuses before the player sees a file: other trackers' variants, files whose
// headers promise more than the file holds, and anything whose 15-sample reading is implausible.
#include "tools/modrender/module_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/modfile/mod_writer.h"

namespace {

using modrender::CheckModule;
using modrender::ModuleCheck;

std::vector<uint8_t> SmallModule(const std::string& tag = "M.K.") {
  modfile::Module mod;
  mod.tag = tag;
  const int channels = mod.Channels();
  mod.samples[0] = {.name = "a", .data = std::vector<int8_t>(1000, 10), .volume = 64};
  mod.samples[1] = {.name = "b", .data = std::vector<int8_t>(400, -10), .volume = 32};
  mod.patterns.push_back(modfile::Pattern(channels).Set(0, 0, "C-2 01 000"));
  mod.patterns.push_back(modfile::Pattern(channels).Set(0, 1, "E-2 02 000"));
  mod.orders = {0, 1, 0};
  return modfile::WriteMod(mod);
}

void SetTag(std::vector<uint8_t>& bytes, const char* tag) {
  std::memcpy(&bytes[1080], tag, 4);
}

TEST(ModuleCheck, AcceptsTheFormsThePlayerReads) {
  struct Case {
    std::string tag;
    int channels, samples;
  };
  for (const Case& c : {Case{"M.K.", 4, 31}, Case{"FLT4", 4, 31}, Case{"6CHN", 6, 31},
                        Case{"8CHN", 8, 31}, Case{"OCTA", 8, 31}, Case{"", 4, 15}}) {
    const ModuleCheck check = CheckModule(SmallModule(c.tag));
    EXPECT_TRUE(check.ok) << c.tag << ": " << check.error;
    EXPECT_TRUE(check.warnings.empty()) << c.tag;
    EXPECT_EQ(check.facts.tag, c.tag);
    EXPECT_EQ(check.facts.channels, c.channels) << c.tag;
    EXPECT_EQ(check.facts.samples, c.samples) << c.tag;
    EXPECT_EQ(check.facts.used_samples, 2) << c.tag;
    EXPECT_EQ(check.facts.song_length, 3) << c.tag;
    EXPECT_EQ(check.facts.patterns, 2) << c.tag;
    EXPECT_EQ(check.facts.card_bytes, 1001u + 401u) << c.tag;
  }
}

TEST(ModuleCheck, RefusesOtherTrackersVariantsByTheirTag) {
  for (const char* tag : {"M!K!", "FLT8", "2CHN", "10CH", "16CN", "CD81", "M&K!", "TDZ4", "m.k."}) {
    std::vector<uint8_t> bytes = SmallModule();
    SetTag(bytes, tag);
    const ModuleCheck check = CheckModule(bytes);
    EXPECT_FALSE(check.ok) << tag;
    EXPECT_NE(check.error.find(std::string("\"") + tag + "\""), std::string::npos) << check.error;
    EXPECT_EQ(check.error.find('\n'), std::string::npos) << "one line";
  }
}

TEST(ModuleCheck, NamesOtherFormatsByTheirSignatures) {
  // Headers as the formats' own documents give them, padded to a size a MOD could have.
  struct Case {
    size_t at;
    std::string signature;
    const char* says;
  };
  const Case cases[] = {{0, "Extended Module: Song", "not a MOD file: it looks like an XM module"},
                        {0, "IMPM", "not a MOD file: it looks like an IT module"},
                        {44, "SCRM", "not a MOD file: it looks like an S3M module"},
                        {0, "RIFF\x24\x08\x00\x00WAVEfmt ", "not a MOD file: it looks like a RIFF"},
                        {0, "PK\x03\x04", "not a MOD file: it looks like a ZIP archive"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(4000, 0);
    std::memcpy(&bytes[c.at], c.signature.data(), c.signature.size());
    const ModuleCheck check = CheckModule(bytes);
    EXPECT_FALSE(check.ok) << c.says;
    EXPECT_EQ(check.error.rfind(c.says, 0), 0u) << check.error;
  }
  // A MOD whose title happens to start like one of them is still a MOD.
  std::vector<uint8_t> mod = SmallModule();
  std::memcpy(&mod[0], "IMPORTANT SONG", 14);
  EXPECT_TRUE(CheckModule(mod).ok);
}

TEST(ModuleCheck, RefusesFilesWhoseFifteenSampleReadingIsImplausible) {
  std::string text;
  while (text.size() < 4000) text += "Not a module at all, just some words that go on and on. ";
  std::vector<uint8_t> random(20000);
  std::mt19937 generator(7);
  for (uint8_t& b : random) b = uint8_t(generator());
  random[1080] = 0x01;  // no printable tag: the bytes must be judged as a 15-sample module
  std::vector<uint8_t> zeros(3000, 0);  // song length 0

  using Named = std::pair<const char*, std::vector<uint8_t>>;
  for (const auto& [name, bytes] : {Named{"text", {text.begin(), text.end()}},
                                    Named{"random", random}, Named{"zeros", zeros}}) {
    const ModuleCheck check = CheckModule(bytes);
    EXPECT_FALSE(check.ok) << name;
    EXPECT_NE(check.error.find("15-sample"), std::string::npos) << name << ": " << check.error;
  }
}

TEST(ModuleCheck, RefusesHeadersThatPromiseMoreThanTheFileHolds) {
  const std::vector<uint8_t> whole = SmallModule();
  const size_t patterns_end = 1084 + 2 * 1024;
  struct Case {
    const char* name;
    size_t keep;  // bytes of the file kept
    bool ok;
    const char* says;
  };
  for (const Case& c : {Case{"ShortOfThePatterns", patterns_end - 1, false, "patterns"},
                        Case{"MostSamplesMissing", patterns_end + 300, false, "samples"},
                        Case{"LastBytesMissing", whole.size() - 20, true, ""},
                        Case{"TooShortForAHeader", 500, false, "too short"}}) {
    const ModuleCheck check = CheckModule({whole.begin(), whole.begin() + long(c.keep)});
    EXPECT_EQ(check.ok, c.ok) << c.name << ": " << check.error;
    if (c.ok) {
      EXPECT_EQ(check.warnings.size(), 1u) << c.name;
    } else {
      EXPECT_NE(check.error.find(c.says), std::string::npos) << c.name << ": " << check.error;
    }
  }
}

TEST(ModuleCheck, RefusesWhatThePlayerCannotHold) {
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint8_t> put;
    const char* says;
  };
  // Sample 1's header is at 20: length word at 42, volume at 45. Song length at 950, orders at 952.
  for (const Case& c : {Case{"SampleOf64KiB", 42, {0x80, 0x00}, "65534"},
                        Case{"SongLengthZero", 950, {0}, "song length is 0"},
                        Case{"SongLengthPastTheTable", 950, {129}, "128"},
                        Case{"PatternTheCountWraps", 952 + 100, {255}, "255"}}) {
    std::vector<uint8_t> bytes = SmallModule();
    std::copy(c.put.begin(), c.put.end(), bytes.begin() + long(c.at));
    const ModuleCheck check = CheckModule(bytes);
    EXPECT_FALSE(check.ok) << c.name;
    EXPECT_NE(check.error.find(c.says), std::string::npos) << c.name << ": " << check.error;
  }
  // Card memory: 1 MiB, each sample taking one byte more than its length.
  modfile::Module big;
  for (int i = 0; i < 17; ++i)
    big.samples[size_t(i)] = {.name = "big", .data = std::vector<int8_t>(65534, 1)};
  big.patterns.emplace_back();
  big.orders = {0};
  const ModuleCheck check = CheckModule(modfile::WriteMod(big));
  EXPECT_FALSE(check.ok);
  EXPECT_NE(check.error.find("card memory"), std::string::npos) << check.error;
}

TEST(ModuleCheck, FifteenSampleVolumesAboveSixtyFourAreNotAModule) {
  std::vector<uint8_t> bytes = SmallModule("");
  bytes[20 + 25] = 65;
  EXPECT_FALSE(CheckModule(bytes).ok);
  bytes[20 + 25] = 64;
  EXPECT_TRUE(CheckModule(bytes).ok);
}

}  // namespace
