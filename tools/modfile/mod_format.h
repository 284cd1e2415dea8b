// The MOD file's fixed layout, written down once for every tool that reads, writes or checks
// modules. A module is a 20-byte title, the sample headers (31 of 30 bytes, or 15 in the old form
// without a tag), the song length and restart bytes, a 128-entry order table, the tag (31-sample
// form only), then the patterns (64 rows of 4-byte cells per channel) and the sample bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace modfile {

inline constexpr int kRowsPerPattern = 64;
inline constexpr size_t kCellBytes = 4;
inline constexpr int kMaxSamples = 31;
inline constexpr int kOldFormSamples = 15;
inline constexpr int kOrderEntries = 128;

inline constexpr size_t kTitleBytes = 20;
inline constexpr size_t kSampleHeaders = 20;  // the first sample header, right after the title
inline constexpr size_t kSampleHeaderBytes = 30;
// Fields of a sample header, from its start; the words are big-endian.
inline constexpr size_t kSampleNameBytes = 22;
inline constexpr size_t kSampleLengthAt = 22;  // in words
inline constexpr size_t kSampleFinetuneAt = 24;
inline constexpr size_t kSampleVolumeAt = 25;
inline constexpr size_t kSampleLoopStartAt = 26;   // in words (bytes in the 15-sample form)
inline constexpr size_t kSampleLoopLengthAt = 28;  // likewise

// The song length byte, followed by the restart byte and the order table.
constexpr size_t SongLengthAt(int sample_count) {
  return kSampleHeaders + kSampleHeaderBytes * static_cast<size_t>(sample_count);
}
constexpr size_t OrderTableAt(int sample_count) {
  return SongLengthAt(sample_count) + 2;
}
inline constexpr size_t kTagAt = OrderTableAt(kMaxSamples) + kOrderEntries;  // 1080
inline constexpr size_t kTagBytes = 4;
// Where the patterns start: after the tag, or after the order table in the 15-sample form.
inline constexpr size_t kLongHeaderBytes = kTagAt + kTagBytes;                              // 1084
inline constexpr size_t kShortHeaderBytes = OrderTableAt(kOldFormSamples) + kOrderEntries;  // 600
static_assert(kTagAt == 1080 && kLongHeaderBytes == 1084 && kShortHeaderBytes == 600);

// The tags the player reads, with their channel counts.
struct TagChannels {
  std::string_view tag;
  int channels;
};
inline constexpr TagChannels kTags[] = {
    {"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}};

// The channels of a tag the player reads; 0 for any other.
constexpr int ChannelsOfTag(std::string_view tag) {
  for (const TagChannels& t : kTags) {
    if (t.tag == tag) return t.channels;
  }
  return 0;
}

}  // namespace modfile
