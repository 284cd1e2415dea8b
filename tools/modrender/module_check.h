// What a MOD file is before the player sees it: the player's loader takes anything (an unknown
// tag makes it read the file as the old 15-sample form, a short file leaves stale bytes in its
// buffers), so the renderer looks first and refuses what would not play as the file means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace modrender {

struct ModuleFacts {
  std::string title;
  std::string tag;  // "M.K.", "FLT4", "6CHN", "8CHN", "OCTA"; "" for the 15-sample form
  int channels = 4;
  int samples = 31;      // sample headers: 31, or 15 in the old form
  int used_samples = 0;  // samples with data
  int song_length = 0;
  int restart = 0;
  int patterns = 0;         // as the player counts them: highest of all 128 order entries + 1
  size_t pattern_data = 0;  // offset of the pattern data in the file
  size_t sample_bytes = 0;  // sample data the headers promise
  size_t card_bytes = 0;    // card memory the loader fills: each sample and a copy of its last byte
  size_t file_bytes = 0;
};

struct ModuleCheck {
  bool ok = false;
  std::string error;                  // one line, when not ok
  std::vector<std::string> warnings;  // one line each: the module plays, but not quite as meant
  ModuleFacts facts;
};

// The tags the player reads, in the order it compares them.
bool IsPlayerTag(const uint8_t* four_bytes);

ModuleCheck CheckModule(const std::vector<uint8_t>& bytes);

}  // namespace modrender
