#pragma once
// What a part's effect offers the frame loop. An effect keeps its state at module level, like the
// rest of the system; the loop calls it once per frame and draws the screen in bands of rows, so
// that no program needs a whole 64000-byte frame in its own memory.
#include <cstdint>

#include "launcher/cues.h"
#include "parts/common/colours.h"
#include "parts/common/song_clock.h"

namespace parts {

constexpr int16_t kScreenWidth = 320;
constexpr int16_t kScreenHeight = 200;

// The cues the effects react to.
using launcher::kCueAccent;
using launcher::kCueFlash;
using launcher::kCuePartMark;
using launcher::kCueSchemeA;
using launcher::kCueSchemeB;
using launcher::kCueSchemeC;

// Where the frame stands.
struct Moment {
  uint32_t frame;      // frames drawn since the part started
  SongPoint position;  // the song's position, or the own clock's
  bool new_row;        // the position moved on since the last frame
  bool own_clock;
};

struct Effect {
  void (*start)();                                       // tables, first state
  void (*cue)(int16_t cue);                              // a cue arrived
  void (*step)(const Moment& moment, Colours& colours);  // move on one frame; the frame's colours
  // Rows first .. first + rows - 1 of the frame into `pixels` (320 bytes a row). The same frame
  // comes out however it is cut into bands.
  void (*draw)(uint8_t* pixels, int16_t first, int16_t rows);
};

}  // namespace parts
