// The MOD loader: 15- and 31-sample modules with 4, 6 or 8 channels, patterns into one DOS block,
// samples into card memory.
#include "platform/dos.h"
#include "platform/far_memory.h"
#include "player/gf1/card.h"
#include "player/module.h"
#include "player/player.h"
#include "player/song.h"

namespace player {

uint8_t SongLength = 0;
uint8_t RestartPosition = 0;
uint8_t OrderTable[kOrderEntries];
uint8_t FullSampleSet = 0;
platform::FarPtr PatternBlock = 0;
uint16_t PatternCount = 0;
uint32_t SampleDramAddress[kMaxSamples];
uint16_t SampleLength[kMaxSamples];
uint16_t SampleVolume[kMaxSamples];
uint16_t SampleFinetune[kMaxSamples];
uint16_t SampleLoopStart[kMaxSamples];
uint16_t SampleLoopLength[kMaxSamples];
uint16_t ModuleDramEnd[2];
uint32_t DramTop = 0;

namespace {

constexpr uint16_t kFullHeaderBytes = 1084;  // 31 sample headers, order table and tag
constexpr uint16_t kOldHeaderBytes = 600;    // the 15-sample form has no tag
constexpr int kSampleHeadersOffset = 20;
constexpr int kSampleHeaderBytes = 30;
constexpr int kFullSongLengthOffset = 950;
constexpr int kOldSongLengthOffset = 470;
constexpr int kTagOffset = 1080;
constexpr int kOldSampleCount = 15;
constexpr uint16_t kSampleBufferParagraphs = 4096;  // 64 KiB for one sample at a time
// A sample of 32768 words or more keeps its first 65534 bytes: the largest even length that the
// 16-bit sample table and the 64 KiB buffer hold.
constexpr uint16_t kLongestSample = 0xFFFE;
constexpr uint32_t kPatternPiece = 0x10000;

struct FormatTag {
  char text[5];
  uint16_t channels;
  uint16_t volume_scale;
};
constexpr FormatTag kFormatTags[] = {
    {"M.K.", 4, 64}, {"FLT4", 4, 64}, {"6CHN", 6, 48}, {"8CHN", 8, 32}, {"OCTA", 8, 32},
};

// Stereo position of each voice by channel count (4, 6, 8): 0 left, 7 centre, 15 right.
constexpr uint8_t kPanTable[3][16] = {
    {6, 8, 8, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
    {6, 6, 8, 8, 8, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
    {6, 6, 8, 8, 8, 8, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7},
};

uint8_t Header[kFullHeaderBytes];

// Reads `count` bytes. What the file does not hold reads as zeros, so that no byte of an earlier
// load is left to play.
void ReadNear(uint16_t handle, uint8_t* buffer, uint16_t count) {
  uint16_t done = 0;
  platform::DosReadNear(handle, buffer, count, done);
  for (uint16_t i = done; i < count; ++i) buffer[i] = 0;
}

void ReadFar(uint16_t handle, platform::FarPtr buffer, uint16_t count) {
  uint16_t done = 0;
  platform::DosRead(handle, buffer, count, done);
  if (done < count)
    platform::FillFar(platform::FarAdvance(buffer, done), 0, uint16_t(count - done));
}

void SkipBytes(uint16_t handle, uint32_t count) {
  uint32_t position = 0;
  platform::DosSeek(handle, int32_t(count), 1, position);
}

uint16_t BigEndianWord(const uint8_t* bytes) {
  return uint16_t(bytes[0] << 8 | bytes[1]);
}

bool MatchFormatTag() {
  for (const FormatTag& tag : kFormatTags) {
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && Header[kTagOffset + i] == uint8_t(tag.text[i]);
    if (!same) continue;
    ChannelCount = tag.channels;
    VolumeScale = tag.volume_scale;
    FullSampleSet = 1;
    return true;
  }
  return false;
}

// Every pattern any of the 128 entries names is held, also those beyond the song length. The
// count is kept in 16 bits, so an entry 255 holds 256 patterns rather than wrapping to none.
uint16_t CountPatterns() {
  uint16_t highest = 0;
  for (uint8_t pattern : OrderTable)
    if (pattern > highest) highest = pattern;
  return uint16_t(highest + 1);
}

// As few reads as a 16-bit count allows: 65535 + 1 bytes for each whole 64 KiB, then the rest.
void ReadPatterns(uint16_t handle, uint32_t bytes) {
  uint32_t piece = 0;
  for (; piece + kPatternPiece <= bytes; piece += kPatternPiece) {
    ReadFar(handle, platform::FarAdvance(PatternBlock, piece), 0xFFFF);
    ReadFar(handle, platform::FarAdvance(PatternBlock, piece + 0xFFFF), 1);
  }
  ReadFar(handle, platform::FarAdvance(PatternBlock, piece), uint16_t(bytes - piece));
}

void PokeAndAdvance(uint16_t& low, uint8_t& high, uint8_t value) {
  gf1::DramPoke(low, high, value);
  if (++low == 0) ++high;
}

// Byte by byte from ModuleDramEnd on, and the last byte once more behind it: the card's
// interpolation reads one byte past the end.
void UploadSample(platform::FarPtr buffer, uint16_t length) {
  uint16_t low = ModuleDramEnd[0];
  uint8_t high = uint8_t(ModuleDramEnd[1]);
  uint8_t chunk[256];
  uint8_t last = 0;
  for (uint32_t done = 0; done < length;) {
    uint16_t count = uint16_t(length - done < sizeof chunk ? length - done : sizeof chunk);
    platform::CopyFromFar(chunk, platform::FarAdvance(buffer, done), count);
    for (uint16_t i = 0; i < count; ++i) PokeAndAdvance(low, high, chunk[i]);
    last = chunk[count - 1];
    done += count;
  }
  PokeAndAdvance(low, high, last);
  ModuleDramEnd[0] = low;
  ModuleDramEnd[1] = high;
}

// Loop bounds in bytes, in 16 bits as the file gives them: a loop that runs past the end of the
// sample is cut at the end. Two cases would loop outside the sample's memory: a sum that carries
// out of 16 bits (it would wrap to a small end) and a loop that starts past the end (its length
// would wrap to nearly 64 KiB). The first is cut at the end too, the second is no loop.
void SetSampleLoop(int i, uint16_t start, uint16_t length) {
  uint16_t sample_length = SampleLength[i];
  uint16_t end = uint16_t(start + length);
  if (start > sample_length) {
    start = sample_length;
    length = 0;
  } else if (end > sample_length || end < start) {
    length = uint16_t(sample_length - start);
  }
  SampleLoopStart[i] = start;
  SampleLoopLength[i] = length;
}

void LoadSample(uint16_t handle, platform::FarPtr buffer, int i) {
  const uint8_t* header = Header + kSampleHeadersOffset + i * kSampleHeaderBytes;
  SampleLength[i] = 0;
  uint16_t words = BigEndianWord(header + 22);
  uint32_t file_bytes = uint32_t(words) * 2;
  if (words >= 3) {
    uint16_t length = file_bytes <= kLongestSample ? uint16_t(file_bytes) : kLongestSample;
    SampleLength[i] = length;
    ReadFar(handle, buffer, length);
    if (file_bytes > length) SkipBytes(handle, file_bytes - length);
    SampleDramAddress[i] = ModuleDramEndAddress();
    UploadSample(buffer, length);
  } else if (words > 0) {
    SkipBytes(handle, file_bytes);  // one or two words: an empty sample
  }
  SampleFinetune[i] = header[24];
  SampleVolume[i] = header[25];
  uint16_t loop_start = BigEndianWord(header + 26), loop_length = BigEndianWord(header + 28);
  if (FullSampleSet) {
    loop_start = uint16_t(loop_start * 2);
    loop_length = uint16_t(loop_length * 2);
  }
  SetSampleLoop(i, loop_start, loop_length);
}

void SetChannelPans() {
  const uint8_t* pans = kPanTable[ChannelCount / 2 - 2];
  for (int voice = 0; voice < 16; ++voice) {
    gf1::SelectVoice(uint8_t(voice));
    gf1::SetVoicePan(pans[voice]);
  }
}

void ReleasePatternBlock() {
  platform::DosRelease(platform::FarSegment(PatternBlock));
  PatternBlock = 0;
}

// The whole module from offset 0 of the open file; false when DOS has not the memory for it.
bool ReadSongAndSamples(uint16_t handle) {
  VolumeScale = 64;
  ReadNear(handle, Header, kFullHeaderBytes);
  ChannelCount = 4;
  int song_length_offset = kFullSongLengthOffset;
  if (!MatchFormatTag()) {
    uint32_t position = 0;
    platform::DosSeek(handle, 0, 0, position);
    ReadNear(handle, Header, kOldHeaderBytes);
    FullSampleSet = 0;
    song_length_offset = kOldSongLengthOffset;
  }
  // The order table has 128 entries; a longer song length would play past it.
  SongLength = Header[song_length_offset] <= kOrderEntries ? Header[song_length_offset]
                                                           : uint8_t(kOrderEntries);
  RestartPosition = Header[song_length_offset + 1];
  for (int i = 0; i < kOrderEntries; ++i) OrderTable[i] = Header[song_length_offset + 2 + i];

  PatternCount = CountPatterns();
  uint32_t pattern_bytes = uint32_t(PatternCount) * kRowsPerPattern * ChannelCount * kCellBytes;
  uint16_t segment = 0;
  if (platform::DosAllocate(uint16_t(pattern_bytes / 16), segment) != 0) {
    PatternCount = 0;
    return false;
  }
  PatternBlock = platform::MakeFar(segment, 0);
  ReadPatterns(handle, pattern_bytes);

  // Without the sample buffer the load fails; the patterns are given back rather than left in a
  // block that no one would release.
  uint16_t buffer_segment = 0;
  if (platform::DosAllocate(kSampleBufferParagraphs, buffer_segment) != 0) {
    ReleasePatternBlock();
    PatternCount = 0;
    return false;
  }
  platform::FarPtr buffer = platform::MakeFar(buffer_segment, 0);
  ModuleDramEnd[0] = uint16_t(DramTop);
  ModuleDramEnd[1] = uint16_t((DramTop >> 16) & 0xFF);
  int samples = FullSampleSet ? kMaxSamples : kOldSampleCount;
  for (int i = 0; i < samples; ++i) LoadSample(handle, buffer, i);
  platform::DosRelease(buffer_segment);
  return true;
}

}  // namespace

uint16_t LoadModuleFile(const char* path) {
  ResetSongPosition();
  uint16_t handle = 0;
  if (platform::DosOpen(path, 0, handle) != 0) {
    PlayerError = kLoadNoFile;
    return kLoadNoFile;
  }
  bool read = ReadSongAndSamples(handle);
  PlayerError = read ? kLoadOk : kLoadNoMemory;
  SetChannelPans();  // also after a failure
  platform::DosClose(handle);
  return PlayerError;
}

}  // namespace player
