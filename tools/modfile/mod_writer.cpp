#include "tools/modfile/mod_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "machine/output_file.h"

namespace modfile {
namespace {

constexpr std::string_view kNoteLetters[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                               "F#", "G-", "G#", "A-", "A#", "B-"};

[[noreturn]] void Fail(const std::string& what) {
  throw std::invalid_argument(what);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(std::string_view field) {
  return std::all_of(field.begin(), field.end(), [](char c) { return c == '.' || c == '-'; });
}

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t value, const char* field) {
  if (value > 0xFFFF) Fail(std::string(field) + " does not fit its 16-bit field");
  out[at] = static_cast<uint8_t>(value >> 8);  // big-endian, as the Amiga stored it
  out[at + 1] = static_cast<uint8_t>(value);
}

void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t width,
             const char* field) {
  if (text.size() > width) Fail(std::string(field) + " \"" + text + "\" is too long");
  std::copy(text.begin(), text.end(), out.begin() + static_cast<ptrdiff_t>(at));
}

size_t PaddedSize(const Sample& sample) {
  return (sample.data.size() + 1) / 2 * 2;
}

}  // namespace

int NoteNumber(std::string_view name) {
  if (name.size() == 3 && name[2] >= '1' && name[2] <= '3') {
    for (int i = 0; i < 12; ++i) {
      if (name.substr(0, 2) == kNoteLetters[i]) return (name[2] - '1') * 12 + i;
    }
  }
  Fail("not a note from C-1 to B-3: \"" + std::string(name) + "\"");
}

uint16_t Period(std::string_view name) {
  return kNotePeriods[NoteNumber(name)];
}

std::string NoteName(int note) {
  if (note < 0 || note >= 36) Fail("note number out of range: " + std::to_string(note));
  return std::string(kNoteLetters[note % 12]) + static_cast<char>('1' + note / 12);
}

Cell ParseCell(std::string_view text) {
  // "NNN SS EPP" with single spaces.
  if (text.size() != 10 || text[3] != ' ' || text[6] != ' ') {
    Fail("a cell reads \"C-2 01 A0F\", not \"" + std::string(text) + "\"");
  }
  Cell cell;
  const std::string_view note = text.substr(0, 3);
  const std::string_view sample = text.substr(4, 2);
  const std::string_view effect = text.substr(7, 3);
  if (!IsBlank(note)) cell.period = Period(note);
  if (!IsBlank(sample)) {
    if (!std::isdigit(static_cast<unsigned char>(sample[0])) ||
        !std::isdigit(static_cast<unsigned char>(sample[1]))) {
      Fail("sample number is two decimal digits: \"" + std::string(text) + "\"");
    }
    const int number = (sample[0] - '0') * 10 + (sample[1] - '0');
    if (number > kMaxSamples) Fail("sample number above 31: \"" + std::string(text) + "\"");
    cell.sample = static_cast<uint8_t>(number);
  }
  if (!IsBlank(effect)) {
    const int e = HexDigit(effect[0]), hi = HexDigit(effect[1]), lo = HexDigit(effect[2]);
    if (e < 0 || hi < 0 || lo < 0)
      Fail("effect is three hex digits: \"" + std::string(text) + "\"");
    cell.effect = static_cast<uint8_t>(e);
    cell.param = static_cast<uint8_t>(hi * 16 + lo);
  }
  return cell;
}

std::string FormatCell(const Cell& cell) {
  std::string note = "---";
  if (cell.period != 0) {
    auto it = std::find(kNotePeriods.begin(), kNotePeriods.end(), cell.period);
    note = it != kNotePeriods.end() ? NoteName(static_cast<int>(it - kNotePeriods.begin()))
                                    : std::to_string(cell.period);
  }
  char rest[16];
  std::snprintf(rest, sizeof rest, " %02d %X%02X", cell.sample, cell.effect, cell.param);
  return note + rest;
}

Pattern::Pattern(int channel_count)
    : channels(channel_count), cells(static_cast<size_t>(kRowsPerPattern * channel_count)) {}

Cell& Pattern::At(int row, int channel) {
  if (row < 0 || row >= kRowsPerPattern || channel < 0 || channel >= channels) {
    Fail("no cell at row " + std::to_string(row) + ", channel " + std::to_string(channel));
  }
  return cells[static_cast<size_t>(row * channels + channel)];
}

const Cell& Pattern::At(int row, int channel) const {
  return const_cast<Pattern*>(this)->At(row, channel);
}

Pattern& Pattern::Set(int row, int channel, std::string_view cell) {
  At(row, channel) = ParseCell(cell);
  return *this;
}

int Module::Channels() const {
  if (tag.empty()) return 4;
  const int channels = ChannelsOfTag(tag);
  if (channels == 0) Fail("unknown tag \"" + tag + "\"");
  return channels;
}

Layout LayoutOf(const Module& module) {
  const bool old_form = module.FifteenSamples();
  const int sample_count = old_form ? kOldFormSamples : kMaxSamples;
  Layout layout;
  layout.sample_headers = kSampleHeaders;
  layout.song_length = SongLengthAt(sample_count);
  layout.order_table = OrderTableAt(sample_count);
  layout.tag = old_form ? 0 : kTagAt;
  layout.pattern_data = old_form ? kShortHeaderBytes : kLongHeaderBytes;
  if (module.orders.size() > kOrderEntries) Fail("more than 128 order entries");
  int highest = 0;  // the order table's unused entries are 0
  for (uint8_t entry : module.orders) highest = std::max<int>(highest, entry);
  layout.pattern_count = highest + 1;
  size_t at = layout.pattern_data + static_cast<size_t>(layout.pattern_count) * kRowsPerPattern *
                                        kCellBytes * module.Channels();
  for (int i = 0; i < sample_count; ++i) {
    layout.sample_data.push_back(at);
    at += PaddedSize(module.samples[i]);
  }
  layout.size = at;
  return layout;
}

namespace {

// One sample's header at `at` in the file; the 15-sample form stores the loop in bytes, the
// 31-sample form in words.
void PutSampleHeader(std::vector<uint8_t>& out, size_t at, const Sample& sample,
                     const std::string& which, bool old_form) {
  PutText(out, at, sample.name, kSampleNameBytes, "sample name");
  PutWord(out, at + kSampleLengthAt, static_cast<uint32_t>(PaddedSize(sample) / 2),
          (which + " length").c_str());
  if (sample.finetune > 15) Fail(which + " finetune above 15");
  if (sample.volume > 64) Fail(which + " volume above 64");
  out[at + kSampleFinetuneAt] = sample.finetune;
  out[at + kSampleVolumeAt] = sample.volume;
  uint32_t loop_start = sample.loop_start, loop_length = sample.loop_length;
  if (loop_length == 0) {
    if (loop_start != 0) Fail(which + " has a loop start but no loop length");
    loop_length = old_form ? 1 : 2;  // one word in the 31-sample form
  }
  if (!old_form) {
    if (loop_start % 2 != 0 || loop_length % 2 != 0) Fail(which + " loop is not whole words");
    loop_start /= 2;
    loop_length /= 2;
  }
  PutWord(out, at + kSampleLoopStartAt, loop_start, (which + " loop start").c_str());
  PutWord(out, at + kSampleLoopLengthAt, loop_length, (which + " loop length").c_str());
}

void PutSamples(std::vector<uint8_t>& out, const Layout& layout, const Module& module) {
  const bool old_form = module.FifteenSamples();
  const int sample_count = old_form ? kOldFormSamples : kMaxSamples;
  for (int i = 0; i < kMaxSamples; ++i) {
    const Sample& sample = module.samples[i];
    const std::string which = "sample " + std::to_string(i + 1);
    if (i >= sample_count) {
      if (!sample.data.empty()) Fail(which + " does not exist in the 15-sample form");
      continue;
    }
    PutSampleHeader(out, layout.sample_headers + kSampleHeaderBytes * static_cast<size_t>(i),
                    sample, which, old_form);
    std::copy(sample.data.begin(), sample.data.end(),
              out.begin() + static_cast<ptrdiff_t>(layout.sample_data[i]));
  }
}

// The song length, the restart byte, the order table and the tag.
void PutSong(std::vector<uint8_t>& out, const Layout& layout, const Module& module) {
  const int song_length =
      module.song_length < 0 ? static_cast<int>(module.orders.size()) : module.song_length;
  if (song_length > 255) Fail("song length above 255");
  out[layout.song_length] = static_cast<uint8_t>(song_length);
  out[layout.song_length + 1] = module.restart;
  std::copy(module.orders.begin(), module.orders.end(),
            out.begin() + static_cast<ptrdiff_t>(layout.order_table));
  if (!module.FifteenSamples()) PutText(out, layout.tag, module.tag, kTagBytes, "tag");
}

void PutPatterns(std::vector<uint8_t>& out, const Layout& layout, const Module& module) {
  if (module.patterns.size() > static_cast<size_t>(layout.pattern_count)) {
    Fail("pattern " + std::to_string(layout.pattern_count) + " is beyond the order table's reach");
  }
  const int channels = module.Channels();
  size_t at = layout.pattern_data;
  for (const Pattern& pattern : module.patterns) {
    if (pattern.channels != channels) Fail("a pattern's channel count differs from the tag's");
    for (const Cell& cell : pattern.cells) {
      if (cell.sample > kMaxSamples) Fail("sample number above 31 in a pattern");
      if (cell.period > 0xFFF) Fail("period above 12 bits in a pattern");
      if (cell.effect > 15) Fail("effect number above 15 in a pattern");
      out[at] = static_cast<uint8_t>((cell.sample & 0xF0) | (cell.period >> 8));
      out[at + 1] = static_cast<uint8_t>(cell.period);
      out[at + 2] = static_cast<uint8_t>((cell.sample & 0x0F) << 4 | cell.effect);
      out[at + 3] = cell.param;
      at += kCellBytes;
    }
  }
}

}  // namespace

std::vector<uint8_t> WriteMod(const Module& module) {
  const Layout layout = LayoutOf(module);
  std::vector<uint8_t> out(layout.size, 0);
  PutText(out, 0, module.title, kTitleBytes, "title");
  PutSamples(out, layout, module);
  PutSong(out, layout, module);
  PutPatterns(out, layout, module);
  return out;
}

void SaveMod(const Module& module, const std::string& path) {
  const std::string error = machine::WriteWholeFile(path, WriteMod(module));
  if (!error.empty()) throw std::runtime_error(path + ": " + error);
}

}  // namespace modfile
