#include "tools/modrender/module_check.h"

#include <algorithm>
#include <cstring>

#include "tools/modfile/mod_format.h"

namespace modrender {
namespace {

using modfile::kCellBytes;
using modfile::kLongHeaderBytes;
using modfile::kMaxSamples;
using modfile::kOrderEntries;
using modfile::kRowsPerPattern;
using modfile::kSampleHeaderBytes;
using modfile::kSampleHeaders;
using modfile::kShortHeaderBytes;
using modfile::kTagAt;
using modfile::kTagBytes;
using modfile::kTitleBytes;

constexpr size_t kCardBytes = size_t{1} << 20;
constexpr uint32_t kLongestSampleWords = 0x7FFF;  // twice that still fits the loader's 16 bits
constexpr int kLoudest = 64;

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 8 | b[at + 1];
}

bool Printable(uint8_t c) {
  return c >= 0x20 && c <= 0x7E;
}

std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && b[at + i] != 0; ++i)
    s += Printable(b[at + i]) ? char(b[at + i]) : '?';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Bytes(size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// An unknown tag that reads as text is another tracker's variant when the rest of the header is a
// 31-sample one: a song length, pattern numbers below 128, and at least a one-channel pattern
// each in the file. (In a real 15-sample module byte 1080 starts a pattern cell, whose first
// byte is never printable: its high nibble is a sample number of 15 or less.)
bool LooksLikeAVariant(const std::vector<uint8_t>& b) {
  const uint8_t* tag = &b[kTagAt];
  if (!std::all_of(tag, tag + kTagBytes, Printable)) return false;
  const size_t song = modfile::SongLengthAt(kMaxSamples);
  if (b[song] == 0 || b[song] > kOrderEntries) return false;
  int highest = 0;
  const size_t orders = modfile::OrderTableAt(kMaxSamples);
  for (int i = 0; i < kOrderEntries; ++i) highest = std::max<int>(highest, b[orders + i]);
  if (highest >= kOrderEntries) return false;
  return kLongHeaderBytes + size_t(highest + 1) * kRowsPerPattern * kCellBytes <= b.size();
}

// Other formats by their signatures: what a user may take for a MOD.
struct Signature {
  size_t at;
  const char* bytes;
  const char* what;
};
constexpr Signature kOtherFormats[] = {
    {0, "Extended Module: ", "an XM module"},
    {0, "IMPM", "an IT module"},
    {44, "SCRM", "an S3M module"},
    {0, "MTM\x10", "an MTM module"},
    {0, "MMD", "a MED module"},
    {0, "OKTASONG", "an Oktalyzer module"},
    {0, "MO3", "an MO3 module"},
    {0, "RIFF", "a RIFF file (WAV or similar)"},
    {0, "OggS", "an Ogg file"},
    {0, "fLaC", "a FLAC file"},
    {0, "ID3", "an MP3 file"},
    {0, "PK\x03\x04", "a ZIP archive"},
    {0, "\x1f\x8b", "a gzip archive"},
    {0,
     "\x7f"
     "ELF",
     "a program"},
};

const char* OtherFormat(const std::vector<uint8_t>& b) {
  for (const Signature& s : kOtherFormats) {
    const size_t n = std::strlen(s.bytes);
    if (b.size() >= s.at + n && std::memcmp(&b[s.at], s.bytes, n) == 0) return s.what;
  }
  return nullptr;
}

// The form the tag decides, as in the player: 31 samples with a known tag, else 15; "" or why
// the file is refused.
std::string ReadForm(const std::vector<uint8_t>& bytes, ModuleFacts& f) {
  f.samples = modfile::kOldFormSamples;
  if (bytes.size() < kLongHeaderBytes) return "";
  const std::string tag(bytes.begin() + kTagAt, bytes.begin() + kTagAt + kTagBytes);
  if (const int channels = modfile::ChannelsOfTag(tag)) {
    f.samples = kMaxSamples;
    f.tag = tag;
    f.channels = channels;
    return "";
  }
  if (!LooksLikeAVariant(bytes)) return "";
  return "a MOD variant the player does not read (tag \"" + tag +
         "\"; it reads M.K., FLT4, 6CHN, 8CHN, OCTA and untagged 15-sample modules)";
}

// The song length and the order table.
std::string ReadSong(const std::vector<uint8_t>& bytes, ModuleFacts& f, const std::string& form) {
  const bool long_form = f.samples == kMaxSamples;
  const size_t song = modfile::SongLengthAt(f.samples);
  f.song_length = bytes[song];
  f.restart = bytes[song + 1];
  f.pattern_data = long_form ? kLongHeaderBytes : kShortHeaderBytes;
  if (f.song_length == 0) return form + "its song length is 0: nothing to play";
  if (f.song_length > kOrderEntries) {
    return form + "its song length " + std::to_string(f.song_length) +
           " is beyond the 128 entries of the order table";
  }
  int highest = 0;
  const size_t orders = modfile::OrderTableAt(f.samples);
  for (int i = 0; i < kOrderEntries; ++i) highest = std::max<int>(highest, bytes[orders + i]);
  // The loader counts patterns in 8 bits: pattern 255 would make it read none.
  const int limit = long_form ? 254 : 127;
  if (highest > limit) {
    return form + "its order table names pattern " + std::to_string(highest) +
           (long_form ? ", which the player cannot count" : "");
  }
  f.patterns = highest + 1;
  return "";
}

// The sample headers: lengths and volumes, and the card memory the samples take.
std::string ReadSamples(const std::vector<uint8_t>& bytes, ModuleFacts& f,
                        const std::string& form) {
  for (int i = 0; i < f.samples; ++i) {
    const size_t h = kSampleHeaders + size_t(i) * kSampleHeaderBytes;
    const uint32_t words = Word(bytes, h + modfile::kSampleLengthAt);
    const int volume = bytes[h + modfile::kSampleVolumeAt];
    if (f.samples == modfile::kOldFormSamples && volume > kLoudest) {
      return form + "sample " + std::to_string(i + 1) + " has volume " + std::to_string(volume) +
             " (at most 64)";
    }
    if (words > kLongestSampleWords) {
      return form + "sample " + std::to_string(i + 1) + " is " + Bytes(2 * size_t(words)) +
             " long; the player loads at most 65534 bytes a sample";
    }
    f.sample_bytes += 2 * size_t(words);
    if (words >= 3) {  // shorter ones are empty to the player
      ++f.used_samples;
      f.card_bytes += 2 * size_t(words) + 1;
    }
  }
  return "";
}

// Whether the file holds the patterns and samples its header promises, and the card the samples.
std::string CheckData(const std::vector<uint8_t>& bytes, const ModuleFacts& f,
                      const std::string& form, std::vector<std::string>& warnings) {
  const size_t pattern_bytes = size_t(f.patterns) * kRowsPerPattern * f.channels * kCellBytes;
  const size_t patterns_end = f.pattern_data + pattern_bytes;
  if (patterns_end > bytes.size()) {
    return form + "its " + std::to_string(f.patterns) + " patterns end " +
           Bytes(patterns_end - bytes.size()) + " beyond the end of the file";
  }
  const size_t samples_end = patterns_end + f.sample_bytes;
  if (samples_end > bytes.size()) {
    // A few bytes missing at the end happen to real files; most of the samples missing means
    // the headers describe another file, or none.
    const size_t missing = samples_end - bytes.size();
    if (missing > f.sample_bytes / 4)
      return form + "its samples end " + Bytes(missing) + " beyond the end of the file";
    warnings.push_back("the file ends " + Bytes(missing) +
                       " before its last sample does; the player fills the gap with stale bytes");
  }
  if (f.card_bytes > kCardBytes) {
    return "its samples need " + Bytes(f.card_bytes) + " of card memory; the card has 1048576";
  }
  return "";
}

}  // namespace

bool IsPlayerTag(const uint8_t* four_bytes) {
  return modfile::ChannelsOfTag(
             std::string_view(reinterpret_cast<const char*>(four_bytes), kTagBytes)) != 0;
}

ModuleCheck CheckModule(const std::vector<uint8_t>& bytes) {
  ModuleCheck check;
  ModuleFacts& f = check.facts;
  f.file_bytes = bytes.size();
  std::string error;
  if (const char* other = OtherFormat(bytes)) {
    error = std::string("not a MOD file: it looks like ") + other;
  } else if (bytes.size() < kShortHeaderBytes) {
    error = "too short for a MOD file (" + Bytes(bytes.size()) +
            "; even the old 15-sample header takes 600)";
  } else {
    f.title = Text(bytes, 0, kTitleBytes);
    error = ReadForm(bytes, f);
    const std::string form =
        f.samples == kMaxSamples ? "" : "read as an untagged 15-sample module, ";
    if (error.empty()) error = ReadSong(bytes, f, form);
    if (error.empty()) error = ReadSamples(bytes, f, form);
    if (error.empty()) error = CheckData(bytes, f, form, check.warnings);
  }
  check.ok = error.empty();
  check.error = error;
  return check;
}

}  // namespace modrender
