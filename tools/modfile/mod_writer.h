// Writes MOD modules (the Amiga tracker format) from an in-memory description.
//
// A tiny module in a test:
//
//   modfile::Module mod;
//   mod.samples[0] = {.name = "square", .data = std::vector<int8_t>(64, 100), .volume = 48};
//   mod.patterns.emplace_back().Set(0, 0, "C-2 01 000").Set(4, 0, "--- 00 C20");
//   mod.orders = {0};
//   std::vector<uint8_t> bytes = modfile::WriteMod(mod);
//
// Cells are written in tracker notation: "C-2 01 A0F" is note C-2, sample 1, effect A with
// parameter 0F; "---" or "..." leaves the note out, "00" or ".." the sample, "..." the effect.
// Sample numbers are decimal, effects hexadecimal. Errors throw std::invalid_argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modfile/mod_format.h"

namespace modfile {

// Amiga periods at finetune 0 of the three octaves C-1..B-3 (note 0 = C-1 = 856, 35 = B-3 = 113).
inline constexpr std::array<uint16_t, 36> kNotePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
};

// Note number 0..35 of a name "C-1".."B-3" (sharps as "C#2"); throws on anything else.
int NoteNumber(std::string_view name);
// Period of a note name, kNotePeriods[NoteNumber(name)].
uint16_t Period(std::string_view name);
// Name of note 0..35, "C-1".."B-3".
std::string NoteName(int note);

struct Cell {
  uint8_t sample = 0;   // 0 = none, 1..31
  uint16_t period = 0;  // 0 = no note; 12 bits
  uint8_t effect = 0;   // 0..15
  uint8_t param = 0;
  bool operator==(const Cell&) const = default;
};

// Parses a cell in tracker notation (see the top of this file).
Cell ParseCell(std::string_view text);
// The same notation back; a period that is no note of kNotePeriods is written as its number.
std::string FormatCell(const Cell& cell);

struct Sample {
  std::string name;          // at most 22 characters
  std::vector<int8_t> data;  // an odd length is padded with one 0 byte; at most 131070 bytes
  uint8_t volume = 64;       // 0..64
  uint8_t finetune = 0;      // 0..15 (8..15 are -8..-1)
  // The loop in bytes as a player reads it: the 31-sample form stores words (so both must be
  // even), the 15-sample form stores the numbers unchanged. Not checked against the length, so
  // that tests can write loops that overrun.
  uint32_t loop_start = 0;
  uint32_t loop_length = 0;  // 0 writes the customary "no loop" of one word
};

struct Pattern {
  explicit Pattern(int channel_count = 4);
  Cell& At(int row, int channel);
  const Cell& At(int row, int channel) const;
  // Sets one cell from tracker notation; returns the pattern for chaining.
  Pattern& Set(int row, int channel, std::string_view cell);

  int channels;
  std::vector<Cell> cells;  // kRowsPerPattern x channels, row by row
};

struct Module {
  std::string title;  // at most 20 characters
  // "M.K." or "FLT4" (4 channels), "6CHN" (6), "8CHN" or "OCTA" (8). Empty: the old 15-sample
  // form without a tag, 4 channels, samples 16..31 must be empty.
  std::string tag = "M.K.";
  std::array<Sample, kMaxSamples> samples;
  std::vector<Pattern> patterns;  // all must have Channels() channels
  std::vector<uint8_t> orders;    // at most 128; the rest of the order table is 0
  int song_length = -1;           // the song length byte; -1 means orders.size()
  uint8_t restart = 0;            // the byte after the song length

  int Channels() const;
  bool FifteenSamples() const { return tag.empty(); }
};

// Where the parts of a written module lie in its bytes.
struct Layout {
  size_t sample_headers;  // kSampleHeaders
  size_t song_length;     // SongLengthAt(samples), then restart byte, order table
  size_t order_table;
  size_t tag;                       // kTagAt; only with a tag
  size_t pattern_data;              // kLongHeaderBytes (kShortHeaderBytes in the 15-sample form)
  int pattern_count;                // highest entry of all 128 order table bytes + 1
  std::vector<size_t> sample_data;  // start of each sample's bytes
  size_t size;                      // the whole file
};

Layout LayoutOf(const Module& module);

// The bytes of the MOD file. A player reads as many patterns as the highest of all 128 order
// table entries names, so that many are written: those beyond `patterns` empty; a pattern in
// `patterns` beyond them is an error.
std::vector<uint8_t> WriteMod(const Module& module);
// Writes the file; throws std::runtime_error when that fails.
void SaveMod(const Module& module, const std::string& path);

}  // namespace modfile
