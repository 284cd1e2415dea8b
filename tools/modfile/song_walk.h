// Follows a module's song row by row the way the player sequences it (speed, tempo, pattern
// break, position jump, song end and restart), without playing a note: for the song's length,
// its positions and the time at which each row starts.
#pragma once

#include <vector>

#include "tools/modfile/mod_writer.h"

namespace modfile {

struct RowVisit {
  int order;     // order-list index, from 0
  int row;       // row in the pattern, from 0
  int speed;     // ticks of this row, after the row's own speed effects
  int tempo;     // the tempo byte in force (125 at the start)
  double start;  // seconds from the song's first row tick
};

struct SongWalk {
  std::vector<RowVisit> rows;  // every row played, in order, up to the first repetition
  double seconds = 0;          // length until the song comes back to a row it has played
  int loop_order = 0;          // where it comes back to
  int loop_row = 0;
};

// Ticks per second of a tempo byte: 2 x tempo / 5, rounded down.
int TicksPerSecond(int tempo);

// Walks from order 0, row 0 at speed 6 and tempo 125 until a row comes round again. Throws
// std::invalid_argument on a break to a row beyond the pattern or an order beyond the table.
SongWalk WalkSong(const Module& module);

}  // namespace modfile
