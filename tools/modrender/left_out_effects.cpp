#include "tools/modrender/left_out_effects.h"

#include <set>

#include "tools/modfile/mod_format.h"

namespace modrender {
namespace {

using modfile::kCellBytes;
using modfile::kRowsPerPattern;
constexpr int kExtended = 0xE;

struct Known {
  int effect;  // 0..15
  int sub;     // E sub-command, or -1; for F: 0 means "F00" only
  const char* name;
  bool changes_length;
};
constexpr Known kLeftOut[] = {
    {0x7, -1, "7xx tremolo", false},
    {0x8, -1, "8xx panning", false},
    {kExtended, 0x0, "E0x filter", false},
    {kExtended, 0x3, "E3x glissando", false},
    {kExtended, 0x4, "E4x vibrato waveform", false},
    {kExtended, 0x5, "E5x finetune", false},
    {kExtended, 0x6, "E6x pattern loop", true},
    {kExtended, 0x7, "E7x tremolo waveform", false},
    {kExtended, 0x8, "E8x", false},
    {kExtended, 0xE, "EEx pattern delay", true},
    {kExtended, 0xF, "EFx invert loop", false},
    {0xF, 0x0, "F00 stop", true},
};

}  // namespace

std::vector<LeftOutEffect> LeftOutEffects(const std::vector<uint8_t>& bytes,
                                          const ModuleFacts& facts) {
  const size_t orders = 20 + size_t(facts.samples) * 30 + 2;
  std::set<int> played;
  for (int i = 0; i < facts.song_length; ++i) played.insert(bytes[orders + size_t(i)]);
  int cells[std::size(kLeftOut)] = {};
  const size_t pattern_bytes = size_t(kRowsPerPattern) * size_t(facts.channels) * kCellBytes;
  for (int pattern : played) {
    const size_t start = facts.pattern_data + size_t(pattern) * pattern_bytes;
    for (size_t at = start; at + kCellBytes <= start + pattern_bytes; at += kCellBytes) {
      const int effect = bytes[at + 2] & 0x0F, param = bytes[at + 3];
      for (size_t k = 0; k < std::size(kLeftOut); ++k) {
        const Known& e = kLeftOut[k];
        if (effect != e.effect) continue;
        if (effect == kExtended && (param >> 4) != e.sub) continue;
        if (effect == 0xF && param != 0) continue;
        ++cells[k];
      }
    }
  }
  std::vector<LeftOutEffect> found;
  for (size_t k = 0; k < std::size(kLeftOut); ++k)
    if (cells[k]) found.push_back({kLeftOut[k].name, cells[k], kLeftOut[k].changes_length});
  return found;
}

}  // namespace modrender
