// The effects a module uses that the player does not play, so that the renderer can say once that
// the render differs from the song there (a pattern loop or delay also changes its length).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/modrender/module_check.h"

namespace modrender {

struct LeftOutEffect {
  std::string name;  // "E6x pattern loop"
  int cells = 0;     // pattern cells that use it, in the patterns the song plays
  bool changes_length = false;
};

// For a module CheckModule accepted: the left-out effects in the patterns of its order list, in
// the order of their effect numbers.
std::vector<LeftOutEffect> LeftOutEffects(const std::vector<uint8_t>& bytes,
                                          const ModuleFacts& facts);

}  // namespace modrender
