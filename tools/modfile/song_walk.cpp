#include "tools/modfile/song_walk.h"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace modfile {

int TicksPerSecond(int tempo) {
  return 2 * tempo / 5;
}

SongWalk WalkSong(const Module& module) {
  const int song_length =
      module.song_length < 0 ? static_cast<int>(module.orders.size()) : module.song_length;
  if (song_length == 0) throw std::invalid_argument("the song has no positions");
  const int restart = module.restart < 120 ? module.restart : 0;
  const auto pattern_at = [&](int order) -> const Pattern& {
    const int number = order < static_cast<int>(module.orders.size()) ? module.orders[order] : 0;
    if (number >= static_cast<int>(module.patterns.size())) {
      throw std::invalid_argument("order " + std::to_string(order) + " names a missing pattern");
    }
    return module.patterns[number];
  };

  SongWalk walk;
  std::set<std::pair<int, int>> seen;
  int order = 0, row = 0, speed = 6, tempo = 125;
  double time = 0;
  while (seen.insert({order, row}).second) {
    const Pattern& pattern = pattern_at(order);
    int jump = -1, break_row = -1;
    // Channels in order: on one row the highest channel's speed, tempo or jump wins.
    for (int channel = 0; channel < pattern.channels; ++channel) {
      const Cell& cell = pattern.At(row, channel);
      if (cell.effect == 0xF && cell.param != 0) {
        if (cell.param < 32) {
          speed = cell.param;
        } else {
          tempo = cell.param;
        }
      } else if (cell.effect == 0xB) {
        jump = cell.param;
      } else if (cell.effect == 0xD) {
        const int v = cell.param >= 0x64 ? 0x63 : cell.param;  // two decimal digits
        break_row = 10 * (v >> 4) + (v & 0x0F);
      }
    }
    walk.rows.push_back({order, row, speed, tempo, time});
    time += static_cast<double>(speed) / TicksPerSecond(tempo);

    if (jump >= 0 || break_row >= 0) {
      order = jump >= 0 ? jump : order + 1;
      row = break_row >= 0 ? break_row : 0;
    } else if (++row == kRowsPerPattern) {
      row = 0;
      ++order;
    }
    if (order >= song_length) order = restart;
    if (row >= kRowsPerPattern) throw std::invalid_argument("pattern break beyond row 63");
    if (order >= 128) throw std::invalid_argument("position beyond the order table");
  }
  walk.seconds = time;
  walk.loop_order = order;
  walk.loop_row = row;
  return walk;
}

}  // namespace modfile
