// Rotozoomer: a tiled picture turned and zoomed as a whole, each row walked along a straight line
// through the texture. Cue 10 punches the zoom in with a white flash, 20 reverses the turn with an
// accent flash; 11, 12 and 13 recolour the tiles; every beat of four rows gives a small zoom pulse.
#include "parts/common/cue_reaction.h"
#include "parts/common/maths.h"
#include "parts/effects/effects.h"

namespace parts {

namespace {

constexpr int kTextureSize = 128;  // a power of two: coordinates wrap by masking

// Entries: 0..127 the first colour of the tiles, 128..255 the second, each from dark to light.
uint8_t texture[kTextureSize * kTextureSize];

struct Look {
  Rgb first_dark, first_light, second_dark, second_light, accent;
};

constexpr Look kLooks[] = {
    {{4, 0, 12}, {40, 50, 63}, {12, 4, 0}, {63, 50, 20}, {63, 63, 0}},
    {{0, 10, 8}, {20, 63, 40}, {14, 0, 10}, {63, 30, 50}, {0, 63, 63}},
    {{12, 0, 0}, {63, 30, 10}, {0, 0, 14}, {30, 40, 63}, {63, 0, 30}},
    {{6, 6, 6}, {63, 63, 63}, {16, 0, 24}, {50, 20, 63}, {63, 40, 0}},
};

uint16_t turn;  // angle in 1/4 steps
int8_t turn_speed;
uint16_t wander;  // the path of the view's centre over the texture
int16_t punch;    // extra zoom, fading
CuedLook cued;

// Per frame: the texture position of the top left pixel and the steps along a row and down a
// column, in 1/65536 texels.
uint32_t u_top, v_top;
int32_t u_across, v_across, u_down, v_down;

void BuildTexture() {
  for (int v = 0; v < kTextureSize; ++v)
    for (int u = 0; u < kTextureSize; ++u) {
      int cx = (u & 63) - 32, cy = (v & 63) - 32;
      bool second = ((u >> 6) ^ (v >> 6)) & 1;
      uint16_t distance = SquareRoot(uint32_t(cx * cx + cy * cy) * 16);  // quarter pixels
      int level;
      if (distance < 112)
        level = 127 - (distance * 4) % 96;  // rings, bright towards each ring's inner edge
      else
        level = 20 + ((cx + cy) & 8) * 2;     // diagonal stripes between the discs
      if (cx == -32 || cy == -32) level = 8;  // a dark seam around each tile
      texture[v * kTextureSize + u] = uint8_t((second ? 128 : 0) + level);
    }
}

void Start() {
  BuildTexture();
  turn = 0;
  turn_speed = 3;
  wander = 0;
  punch = 0;
  cued = CuedLook{};
}

void Step(const Moment& moment, Colours& colours) {
  if (moment.new_row && (moment.position.row - 1) % 4 == 0 && punch < 24) punch = 24;
  turn = uint16_t(turn + turn_speed);
  wander = uint16_t(wander + 1);
  uint8_t angle = uint8_t(turn >> 2);

  // Zoom: texels per pixel in 1/256, breathing between about 0.3 and 1.5, pulled in by a punch.
  int32_t zoom = 230 + Sine(uint8_t(wander)) * 150 / 127 - punch * 2;
  if (zoom < 40) zoom = 40;
  if (punch > 0) punch = int16_t(punch - 1 - punch / 16);

  u_across = int32_t(Cosine(angle)) * zoom * 2;  // 127 * 256 * 2 is about 65536
  v_across = int32_t(Sine(angle)) * zoom * 2;
  u_down = -v_across;
  v_down = u_across;
  // The centre of the screen travels over the texture.
  uint32_t u_centre = uint32_t(int32_t(Sine(uint8_t(wander / 2)) * 512) << 8);
  uint32_t v_centre =
      uint32_t(int32_t(Cosine(uint8_t(wander / 3)) * 384) << 8) + uint32_t(wander) * 65536;
  u_top = u_centre - uint32_t(u_across * (kScreenWidth / 2) + u_down * (kScreenHeight / 2));
  v_top = v_centre - uint32_t(v_across * (kScreenWidth / 2) + v_down * (kScreenHeight / 2));

  const Look& l = kLooks[cued.look];
  Colours base;
  Gradient(base, 0, 127, l.first_dark, l.first_light);
  Gradient(base, 128, 255, l.second_dark, l.second_light);
  ShowFlash(base, cued, colours, 4);
}

void Cue(int16_t cue) {
  CueKind kind = ReactToCue(cue, kLooks, cued);
  if (kind == CueKind::kFlash) punch = 96;
  if (kind == CueKind::kAccent) turn_speed = int8_t(-turn_speed);
}

void Draw(uint8_t* pixels, int16_t first, int16_t rows) {
  for (int16_t y = first; y < first + rows; ++y) {
    uint32_t u = u_top + uint32_t(u_down * y);
    uint32_t v = v_top + uint32_t(v_down * y);
    for (int16_t x = 0; x < kScreenWidth; ++x) {
      // Row (v >> 16) & 127 times 128 is (v >> 9) with the low seven bits cleared.
      *pixels++ = texture[((v >> 9) & ((kTextureSize - 1) * kTextureSize)) +
                          ((u >> 16) & (kTextureSize - 1))];
      u += uint32_t(u_across);
      v += uint32_t(v_across);
    }
  }
}

}  // namespace

const Effect kRotozoomer{Start, Cue, Step, Draw};

}  // namespace parts
