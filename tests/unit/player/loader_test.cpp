// The MOD loader: formats, pattern data, samples into card memory, failures and bad files.
#include "machine/dos_memory.h"
#include "platform/dos.h"
#include "platform/far_memory.h"
#include "player_fixture.h"

namespace {

using namespace player_test;
using modfile::Module;

using LoaderTest = PlayerTest;

std::vector<int8_t> Ramp(size_t length, int start = 1) {
  std::vector<int8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = int8_t(start + i * 3);
  return data;
}

struct TagCase {
  const char* tag;
  uint16_t channels, scale;
  uint8_t full;
};

TEST_F(LoaderTest, FormatTagsSetChannelsScaleAndSampleCount) {
  const TagCase cases[] = {{"M.K.", 4, 64, 1}, {"FLT4", 4, 64, 1}, {"6CHN", 6, 48, 1},
                           {"8CHN", 8, 32, 1}, {"OCTA", 8, 32, 1}, {"m.k.", 4, 64, 0},
                           {"2CHN", 4, 64, 0}, {"8chn", 4, 64, 0}};
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.tag);
    std::string writer_tag = c.full ? c.tag : "M.K.";
    Module mod = OnePatternModule(100, writer_tag);
    std::vector<uint8_t> bytes = modfile::WriteMod(mod);
    std::copy(c.tag, c.tag + 4, bytes.begin() + 1080);
    LoadBytes(bytes);
    EXPECT_TRUE(player::ModuleLoaded);
    EXPECT_EQ(player::ChannelCount, c.channels);
    EXPECT_EQ(player::VolumeScale, c.scale);
    EXPECT_EQ(player::FullSampleSet, c.full);
  }
}

TEST_F(LoaderTest, FifteenSampleModuleReadsItsOwnLayoutAndKeepsTheLaterEntries) {
  Module first = OnePatternModule(100);
  first.samples[20] = {.name = "late", .data = Ramp(40), .volume = 20};
  Load(first);
  ASSERT_EQ(player::SampleLength[20], 40);
  Module old;
  old.tag = "";
  old.samples[0] = {
      .name = "a", .data = Ramp(300), .volume = 33, .loop_start = 100, .loop_length = 50};
  old.patterns.emplace_back(4).Set(0, 0, "C-2 01 C20");
  old.orders = {0, 0};
  Load(old);
  ASSERT_TRUE(player::ModuleLoaded);
  EXPECT_EQ(player::FullSampleSet, 0);
  EXPECT_EQ(player::SongLength, 2);
  EXPECT_EQ(player::SampleLength[0], 300);
  EXPECT_EQ(player::SampleVolume[0], 33);
  EXPECT_EQ(player::SampleLoopStart[0], 100);  // bytes, unchanged
  EXPECT_EQ(player::SampleLoopLength[0], 50);
  EXPECT_EQ(player::SampleLength[20], 40);  // entries 16..31 keep what they held
  EXPECT_EQ(platform::PeekByte(player::PatternBlock + 3), 0x20);  // the C20 of row 0
}

TEST_F(LoaderTest, EveryOrderEntryCountsForThePatternsRead) {
  Module mod = OnePatternModule(64);
  mod.orders = {0, 1, 2};
  mod.orders.resize(101);
  mod.orders[100] = 9;
  mod.song_length = 3;
  mod.patterns.resize(10, modfile::Pattern(4));
  mod.patterns[9].Set(63, 3, "B-3 01 F06");
  machine::StartPortRecording();
  Load(mod);
  ASSERT_TRUE(player::ModuleLoaded);
  EXPECT_EQ(player::SongLength, 3);
  EXPECT_EQ(player::PatternCount, 10);
  uint32_t last_cell = ((9 * 64 + 63) * 4 + 3) * 4;
  EXPECT_EQ(platform::PeekByte(platform::FarAdvance(player::PatternBlock, last_cell + 3)), 0x06);
  auto memory = CardMemoryWrites();
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(int8_t(memory[i]), mod.samples[0].data[i]) << i;
}

TEST_F(LoaderTest, SixtyFourPatternsFillExactly64KiB) {
  Module mod = OnePatternModule(32);
  mod.orders = {63};
  mod.patterns.resize(64, modfile::Pattern(4));
  mod.patterns[63].Set(63, 3, "C-1 31 A0F");
  mod.samples[30] = {.name = "last", .data = Ramp(8, 50), .volume = 1};
  machine::StartPortRecording();
  Load(mod);
  ASSERT_TRUE(player::ModuleLoaded);
  platform::FarPtr last = platform::FarAdvance(player::PatternBlock, 65532);
  EXPECT_EQ(platform::PeekByte(last), 0x13);  // sample 31, period 856 (0x358)
  EXPECT_EQ(platform::PeekByte(last + 1), 0x58);
  EXPECT_EQ(platform::PeekByte(last + 2), 0xFA);
  EXPECT_EQ(platform::PeekByte(last + 3), 0x0F);
  auto memory = CardMemoryWrites();
  EXPECT_EQ(player::SampleDramAddress[30], 33u);  // after sample 1 and its copied last byte
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(int8_t(memory[33 + i]), mod.samples[30].data[i]);
}

TEST_F(LoaderTest, SamplesFollowEachOtherWithACopyOfTheirLastByte) {
  Module mod = OnePatternModule(1000);
  mod.samples[1] = {.name = "empty", .data = Ramp(4), .volume = 10};  // 2 words: empty
  mod.samples[2] = {.name = "b", .data = Ramp(500, 9), .volume = 60};
  std::vector<uint8_t> bytes = modfile::WriteMod(mod);
  bytes[20 + 2 * 30 + 25] = 70;  // a volume byte above 64
  machine::StartPortRecording();
  LoadBytes(bytes);
  ASSERT_TRUE(player::ModuleLoaded);
  EXPECT_EQ(player::SampleLength[0], 1000);
  EXPECT_EQ(player::SampleLength[1], 0);
  EXPECT_EQ(player::SampleLength[2], 500);
  EXPECT_EQ(player::SampleDramAddress[0], 0u);
  EXPECT_EQ(player::SampleDramAddress[2], 1001u);
  EXPECT_EQ(player::ModuleDramEnd[0], 1502);
  EXPECT_EQ(player::ModuleDramEnd[1], 0);
  EXPECT_EQ(player::SampleVolume[2], 70);  // the byte as it is
  auto memory = CardMemoryWrites();
  EXPECT_EQ(int8_t(memory[999]), mod.samples[0].data[999]);
  EXPECT_EQ(memory[1000], memory[999]);
  EXPECT_EQ(int8_t(memory[1001]), mod.samples[2].data[0]);
  EXPECT_EQ(memory[1501], memory[1500]);
  EXPECT_EQ(memory.size(), 1502u);
}

TEST_F(LoaderTest, UploadWritesBothAddressRegistersBeforeEveryByte) {
  Module mod = OnePatternModule(6);
  player::DramTop = 0x1FFFE;  // the module goes where the effect samples end
  machine::StartPortRecording();
  Load(mod);
  Trace expected;
  const uint32_t addresses[] = {0x1FFFE, 0x1FFFF, 0x20000, 0x20001, 0x20002, 0x20003, 0x20004};
  for (int i = 0; i < 7; ++i) {
    expected += Reg16(0x43, uint16_t(addresses[i]));
    expected += Reg8(0x44, uint8_t(addresses[i] >> 16));
    expected += Out8(0x107, uint8_t(mod.samples[0].data[i < 6 ? i : 5]));
  }
  for (int voice = 0; voice < 16; ++voice) {
    expected += Select(uint8_t(voice));
    expected += Reg8(0x0C, voice < 4 ? (voice == 0 || voice == 3 ? 6 : 8) : 7);
  }
  EXPECT_EQ(CardAccesses(), expected);
  EXPECT_EQ(player::SampleDramAddress[0], 0x1FFFEu);
  EXPECT_EQ(player::ModuleDramEnd[0], 0x0005);
  EXPECT_EQ(player::ModuleDramEnd[1], 0x02);
  EXPECT_EQ(player::DramTop, 0x1FFFEu);  // the loader does not move it
}

TEST_F(LoaderTest, LoopsAreConvertedAndKeptInsideTheSample) {
  Module mod = OnePatternModule(1000);
  mod.samples[0].loop_start = 200;
  mod.samples[0].loop_length = 100;
  mod.samples[1] = {.name = "over", .data = Ramp(1000), .loop_start = 900, .loop_length = 400};
  mod.samples[2] = {.name = "past", .data = Ramp(1000), .loop_start = 1200, .loop_length = 10};
  mod.samples[3] = {.name = "wrap", .data = Ramp(1000), .loop_start = 100, .loop_length = 131000};
  mod.samples[4] = {.name = "none", .data = Ramp(1000)};
  Load(mod);
  struct Loop {
    uint16_t start, length;
  };
  const Loop expected[] = {{200, 100}, {900, 100}, {1000, 0}, {100, 900}, {0, 2}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(player::SampleLoopStart[i], expected[i].start) << i;
    EXPECT_EQ(player::SampleLoopLength[i], expected[i].length) << i;
  }
}

// The loop words as the file holds them, doubled and added in 16 bits. Where that arithmetic
// would loop outside the sample (a sum that carries, a start past the end) the loop is cut at
// the sample's end or dropped.
TEST_F(LoaderTest, LoopWordsAreDoubledAndBoundedIn16Bits) {
  struct Case {
    uint16_t start_words, length_words;  // as in the file, sample of 500 words
    uint16_t start, length;              // bytes
  };
  const Case cases[] = {
      {100, 50, 200, 100},         // inside
      {450, 200, 900, 100},        // past the end: cut there
      {250, 250, 500, 500},        // up to the end exactly
      {0x8000 + 50, 20, 100, 40},  // the doubled start wraps to 100
      {10, 0x8000 + 30, 20, 60},   // the doubled length wraps to 60
      {600, 5, 1000, 0},           // starts past the end: no loop
      {100, 32700, 200, 800},      // 200 + 65400 carries: cut at the end
  };
  Module mod = OnePatternModule(1000);
  for (size_t i = 1; i < std::size(cases); ++i) mod.samples[i] = {.name = "s", .data = Ramp(1000)};
  std::vector<uint8_t> bytes = modfile::WriteMod(mod);
  for (size_t i = 0; i < std::size(cases); ++i) {
    uint8_t* header = &bytes[20 + 30 * i];
    header[26] = uint8_t(cases[i].start_words >> 8);
    header[27] = uint8_t(cases[i].start_words);
    header[28] = uint8_t(cases[i].length_words >> 8);
    header[29] = uint8_t(cases[i].length_words);
  }
  LoadBytes(bytes);
  ASSERT_TRUE(player::ModuleLoaded);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(player::SampleLoopStart[i], cases[i].start) << "sample " << i + 1;
    EXPECT_EQ(player::SampleLoopLength[i], cases[i].length) << "sample " << i + 1;
  }
}

// The 15-sample form takes the words as bytes; a sum that carries is cut at the end as well.
TEST_F(LoaderTest, FifteenSampleLoopsAreBoundedIn16Bits) {
  Module old;
  old.tag = "";
  old.samples[0] = {.name = "a", .data = Ramp(1000)};
  old.patterns.emplace_back(4);
  old.orders = {0};
  std::vector<uint8_t> bytes = modfile::WriteMod(old);
  const uint8_t loop[] = {0x00, 100, 0xFF, 0xF0};  // start 100, length 65520: carries to 84
  std::copy(loop, loop + 4, bytes.begin() + 20 + 26);
  LoadBytes(bytes);
  ASSERT_TRUE(player::ModuleLoaded);
  ASSERT_EQ(player::FullSampleSet, 0);
  EXPECT_EQ(player::SampleLoopStart[0], 100);
  EXPECT_EQ(player::SampleLoopLength[0], 900);
}

TEST_F(LoaderTest, SixChannelModuleSetsThePans) {
  Module mod = OnePatternModule(10, "6CHN");
  machine::StartPortRecording();
  Load(mod);
  const uint8_t pans[] = {6, 6, 8, 8, 8, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  Trace expected;
  for (int voice = 0; voice < 16; ++voice) {
    expected += Select(uint8_t(voice));
    expected += Reg8(0x0C, pans[voice]);
  }
  Trace all = CardAccesses();
  ASSERT_GE(all.size(), expected.size());
  EXPECT_EQ(Trace(all.end() - expected.size(), all.end()), expected);
}

TEST_F(LoaderTest, EachChannelCountSetsItsRowOfPans) {
  struct PanRow {
    const char* tag;
    uint8_t pans[16];
  };
  const PanRow rows[] = {
      {"M.K.", {6, 8, 8, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
      {"6CHN", {6, 6, 8, 8, 8, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
      {"8CHN", {6, 6, 8, 8, 8, 8, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7}},
  };
  for (const PanRow& row : rows) {
    SCOPED_TRACE(row.tag);
    machine::StartPortRecording();
    Load(OnePatternModule(10, row.tag));
    Trace expected;
    for (int voice = 0; voice < 16; ++voice) {
      expected += Select(uint8_t(voice));
      expected += Reg8(0x0C, row.pans[voice]);
    }
    Trace all = CardAccesses();
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(Trace(all.end() - expected.size(), all.end()), expected);
  }
}

TEST_F(LoaderTest, AFileThatDoesNotOpenChangesOnlyTheSongPosition) {
  Load(OnePatternModule(100));
  player::OrderCounter = 5;
  player::RowCounter = 7;
  player::LoadModule("C:\\NOSUCH.MOD");
  EXPECT_EQ(player::PlayerError, 1);
  EXPECT_FALSE(player::ModuleLoaded);
  EXPECT_EQ(player::OrderCounter, 0);
  EXPECT_EQ(player::RowCounter, 64);
  EXPECT_EQ(player::Speed, 6);
  EXPECT_EQ(player::SpeedCountdown, 1);
  EXPECT_EQ(player::SampleLength[0], 100);
}

// Missing bytes read as zeros: nothing of the earlier load (same DOS block, same card memory)
// is left to play.
TEST_F(LoaderTest, AShortFileReadsItsMissingBytesAsZeros) {
  Module full = OnePatternModule(400);
  for (int row = 0; row < 64; ++row) full.patterns[0].Set(row, 1, "C-3 01 A01");
  std::vector<uint8_t> cut = modfile::WriteMod(full);

  Load(full);
  ASSERT_TRUE(player::ModuleLoaded);
  platform::FarPtr first_block = player::PatternBlock;
  ASSERT_NE(platform::PeekByte(player::PatternBlock + 517), 0);
  cut.resize(1084 + 500);  // half the pattern, no samples
  LoadBytes(cut);
  EXPECT_TRUE(player::ModuleLoaded);
  EXPECT_EQ(player::PlayerError, 0);
  EXPECT_EQ(player::PatternBlock, first_block);
  EXPECT_NE(platform::PeekByte(player::PatternBlock + 5), 0);  // read from the file
  for (uint32_t offset = 500; offset < 1024; ++offset)
    EXPECT_EQ(platform::PeekByte(player::PatternBlock + offset), 0) << offset;

  Load(full);
  cut = modfile::WriteMod(full);
  cut.resize(1084 + 1024 + 100);  // 100 of 400 sample bytes
  machine::StartPortRecording();
  LoadBytes(cut);
  EXPECT_TRUE(player::ModuleLoaded);
  auto memory = CardMemoryWrites();
  EXPECT_EQ(memory.size(), 401u);
  EXPECT_NE(memory[99], 0);
  for (uint32_t a = 100; a <= 400; ++a) EXPECT_EQ(memory[a], 0) << a;
}

// A file shorter than the 1084-byte header after an 8-channel module: the tag area reads as
// zeros, not as the "8CHN" of the earlier load.
TEST_F(LoaderTest, AShortFileDoesNotInheritTheHeaderOfTheLoadBefore) {
  Load(OnePatternModule(100, "8CHN"));
  ASSERT_EQ(player::ChannelCount, 8);
  Module old = OnePatternModule(100);
  old.tag = "";
  std::vector<uint8_t> bytes = modfile::WriteMod(old);
  bytes.resize(700);
  LoadBytes(bytes);
  EXPECT_TRUE(player::ModuleLoaded);
  EXPECT_EQ(player::ChannelCount, 4);
  EXPECT_EQ(player::VolumeScale, 64);
  EXPECT_EQ(player::FullSampleSet, 0);
}

TEST_F(LoaderTest, ASuccessfulLoadSetsPlayerErrorBackToZero) {
  player::LoadModule("C:\\NOSUCH.MOD");
  ASSERT_EQ(player::PlayerError, 1);
  Load(OnePatternModule(100));
  EXPECT_EQ(player::PlayerError, 0);

  uint16_t filler;
  ASSERT_EQ(platform::DosAllocate(uint16_t(machine::LargestFreeBlock() - 40), filler), 0);
  Load(OnePatternModule(100, "8CHN"));
  ASSERT_EQ(player::PlayerError, 3);
  platform::DosRelease(filler);
  Load(OnePatternModule(100));
  EXPECT_EQ(player::PlayerError, 0);
  EXPECT_TRUE(player::ModuleLoaded);
}

TEST_F(LoaderTest, PatternNumber255HoldsAll256Patterns) {
  Module mod = OnePatternModule(16);
  mod.orders = {255};
  mod.patterns.resize(256, modfile::Pattern(4));
  mod.patterns[255].Set(0, 0, "D-2 01 C11");
  Load(mod);
  ASSERT_TRUE(player::ModuleLoaded);
  EXPECT_EQ(player::PatternCount, 256);
  platform::FarPtr cell = platform::FarAdvance(player::PatternBlock, 255u * 1024);
  EXPECT_EQ(platform::PeekByte(cell + 3), 0x11);
  player::StartMusic();
  RunTicks(1);
  EXPECT_EQ(player::Channels[0].Volume, 0x11);
}

TEST_F(LoaderTest, NoMemoryForThePatternsFailsWithTheHeaderRead) {
  uint16_t filler;
  ASSERT_EQ(platform::DosAllocate(uint16_t(machine::LargestFreeBlock() - 40), filler), 0);
  uint16_t free_before = machine::LargestFreeBlock();
  Module mod = OnePatternModule(100, "8CHN");
  mod.orders = {0, 0, 0};
  machine::StartPortRecording();
  Load(mod);
  EXPECT_EQ(player::PlayerError, 3);
  EXPECT_FALSE(player::ModuleLoaded);
  EXPECT_EQ(player::ChannelCount, 8);
  EXPECT_EQ(player::SongLength, 3);
  EXPECT_TRUE(CardMemoryWrites().empty());
  EXPECT_EQ(CardAccesses().size(), 16u * 3);  // only the pan step
  EXPECT_EQ(machine::LargestFreeBlock(), free_before);
  player::StartMusic();
  EXPECT_FALSE(player::MusicPlaying);
}

TEST_F(LoaderTest, NoMemoryForTheSampleBufferGivesThePatternsBack) {
  Module mod = OnePatternModule(100);
  const uint16_t pattern_paragraphs = 1024 / 16;
  uint16_t filler;
  ASSERT_EQ(platform::DosAllocate(uint16_t(machine::LargestFreeBlock() - pattern_paragraphs - 2000),
                                  filler),
            0);
  uint16_t free_before = machine::LargestFreeBlock();
  machine::StartPortRecording();
  Load(mod);
  EXPECT_EQ(player::PlayerError, 3);
  EXPECT_FALSE(player::ModuleLoaded);
  EXPECT_TRUE(CardMemoryWrites().empty());
  EXPECT_EQ(machine::LargestFreeBlock(), free_before);
}

TEST_F(LoaderTest, ASampleOf32768WordsOrMoreKeepsItsFirst65534Bytes) {
  Module mod = OnePatternModule(65536 + 100);
  mod.samples[0].loop_start = 65000;
  mod.samples[0].loop_length = 600;
  mod.samples[1] = {.name = "next", .data = Ramp(10, 40), .volume = 5};
  machine::StartPortRecording();
  Load(mod);
  ASSERT_TRUE(player::ModuleLoaded);
  EXPECT_EQ(player::SampleLength[0], 65534);
  EXPECT_EQ(player::SampleLoopStart[0], 65000);
  EXPECT_EQ(player::SampleLoopLength[0], 534);
  EXPECT_EQ(player::SampleDramAddress[1], 65535u);
  auto memory = CardMemoryWrites();
  EXPECT_EQ(int8_t(memory[65533]), mod.samples[0].data[65533]);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(int8_t(memory[65535 + i]), mod.samples[1].data[i]);
}

TEST_F(LoaderTest, SongLengthAbove128PlaysTheWholeOrderTable) {
  Module mod = OnePatternModule(10);
  mod.orders.assign(128, 0);
  std::vector<uint8_t> bytes = modfile::WriteMod(mod);
  bytes[950] = 200;
  LoadBytes(bytes);
  ASSERT_TRUE(player::ModuleLoaded);
  EXPECT_EQ(player::SongLength, 128);
}

}  // namespace
