#include "tools/modfile/mod_reader.h"

#include <stdexcept>
#include <string>

namespace modfile {
namespace {

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::string Text(const std::vector<uint8_t>& bytes, size_t at, size_t width) {
  std::string text(bytes.begin() + static_cast<ptrdiff_t>(at),
                   bytes.begin() + static_cast<ptrdiff_t>(at + width));
  return text.substr(0, text.find('\0'));
}

}  // namespace

Module ReadMod(const std::vector<uint8_t>& bytes) {
  Module module;
  module.tag = bytes.size() >= kLongHeaderBytes
                   ? std::string(bytes.begin() + kTagAt, bytes.begin() + kTagAt + kTagBytes)
                   : "";
  if (ChannelsOfTag(module.tag) == 0) module.tag.clear();
  const bool old_form = module.tag.empty();
  if (bytes.size() < (old_form ? kShortHeaderBytes : kLongHeaderBytes)) {
    throw std::invalid_argument("header cut short");
  }
  const int sample_count = old_form ? kOldFormSamples : kMaxSamples;
  const size_t song_length_at = SongLengthAt(sample_count);
  const size_t order_table_at = OrderTableAt(sample_count);
  module.title = Text(bytes, 0, kTitleBytes);
  module.song_length = bytes[song_length_at];
  module.restart = bytes[song_length_at + 1];
  int highest = 0;
  for (int i = 0; i < kOrderEntries; ++i)
    highest = std::max<int>(highest, bytes[order_table_at + i]);
  module.orders.assign(bytes.begin() + static_cast<ptrdiff_t>(order_table_at),
                       bytes.begin() + static_cast<ptrdiff_t>(order_table_at + kOrderEntries));
  // Trailing zeros beyond the song are the table's padding, not entries.
  while (module.orders.size() > static_cast<size_t>(module.song_length) &&
         module.orders.back() == 0) {
    module.orders.pop_back();
  }

  const int channels = module.Channels();
  size_t at = old_form ? kShortHeaderBytes : kLongHeaderBytes;
  const size_t pattern_bytes =
      static_cast<size_t>(highest + 1) * kRowsPerPattern * kCellBytes * channels;
  if (bytes.size() < at + pattern_bytes) throw std::invalid_argument("pattern data cut short");
  for (int p = 0; p <= highest; ++p) {
    Pattern& pattern = module.patterns.emplace_back(channels);
    for (Cell& cell : pattern.cells) {
      cell.sample = static_cast<uint8_t>((bytes[at] & 0xF0) | bytes[at + 2] >> 4);
      cell.period = static_cast<uint16_t>(Word(bytes, at) & 0x0FFF);
      cell.effect = bytes[at + 2] & 0x0F;
      cell.param = bytes[at + 3];
      at += kCellBytes;
    }
  }

  for (int i = 0; i < sample_count; ++i) {
    const size_t header = kSampleHeaders + kSampleHeaderBytes * static_cast<size_t>(i);
    Sample& sample = module.samples[i];
    sample.name = Text(bytes, header, kSampleNameBytes);
    const size_t length = 2 * Word(bytes, header + kSampleLengthAt);
    sample.finetune = bytes[header + kSampleFinetuneAt];
    sample.volume = bytes[header + kSampleVolumeAt];
    const uint32_t scale = old_form ? 1 : 2;
    sample.loop_start = scale * Word(bytes, header + kSampleLoopStartAt);
    sample.loop_length = scale * Word(bytes, header + kSampleLoopLengthAt);
    if (sample.loop_start == 0 && sample.loop_length <= 2) sample.loop_length = 0;
    if (bytes.size() < at + length) throw std::invalid_argument("sample data cut short");
    sample.data.assign(bytes.begin() + static_cast<ptrdiff_t>(at),
                       bytes.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  }
  return module;
}

}  // namespace modfile
