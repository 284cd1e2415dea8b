// Tunnel: a textured tube seen from inside, the texture looked up by angle and depth of every pixel
// from tables built at start-up, shaded darker towards the far end. Cue 10 flashes white, 20
// flashes the accent and reverses the flight; 11, 12 and 13 change the colours, the twist and the
// texture; every beat of four rows gives a push, and each new song position turns the tube the
// other way.
#include "parts/common/cue_reaction.h"
#include "parts/common/maths.h"
#include "parts/effects/effects.h"

namespace parts {

namespace {

// The tables cover one quarter of the screen; the other three are its mirror images.
constexpr int16_t kHalfWidth = kScreenWidth / 2;
constexpr int16_t kHalfHeight = kScreenHeight / 2;

// Entries: shade (0 darkest .. 15) times 16 plus the texture colour 0..15.
constexpr int kShades = 16;

uint8_t around[kHalfHeight][kHalfWidth];  // angle, 512 steps to the turn
uint8_t depth[kHalfHeight][kHalfWidth];   // texture row: grows towards the far end
uint8_t shade_of_depth[256];
uint8_t texture[256];  // texture colour 0..15 by (u >> 4) + (v >> 4) * 16
uint8_t
    shaded[kShades * 256];  // the texture at every shade: entry of shade s, texel t at s * 256 + t

struct Look {
  Rgb dark, light, accent;
  int8_t twist;
  uint8_t pattern;
};

constexpr Look kLooks[] = {
    {{4, 10, 30}, {30, 60, 63}, {63, 40, 0}, 0, 0},
    {{30, 4, 10}, {63, 50, 20}, {0, 40, 63}, 1, 1},
    {{4, 24, 8}, {50, 63, 20}, {63, 10, 50}, 2, 2},
    {{24, 8, 30}, {63, 40, 63}, {20, 63, 20}, -1, 0},
};

uint16_t travel;   // along the tube, in 1/8 texture rows
uint16_t turn;     // around the tube, in 1/8 steps
int8_t direction;  // +1 forwards, -1 backwards
int8_t spin;
int16_t push;
int16_t last_order;  // the song position of the last frame: the spin turns at each new one
CuedLook cued;

// Per frame, by depth: how far the texture is turned there, and where its shade and texel row start
// in `shaded`.
uint8_t turn_at_depth[256];
uint16_t row_at_depth[256];

void BuildTexture(uint8_t pattern) {
  // A 16 x 16 grid of tiles; each tile a colour 0..15 made from its position in the grid.
  for (int v = 0; v < 16; ++v)
    for (int u = 0; u < 16; ++u) {
      uint8_t colour;
      switch (pattern) {
        case 0:
          colour = uint8_t(((u ^ v) & 1) ? 14 : 3 + (u + v) % 4 * 2);
          break;  // checks
        case 1:
          colour = uint8_t((u % 4 == 0 || v % 4 == 0) ? 15 : 2 + (v & 3) * 2);
          break;  // panels
        default:
          colour = uint8_t(((u + v * 3) % 8) * 2 + 1);
          break;  // stripes
      }
      texture[v * 16 + u] = colour;
    }
  for (int s = 0; s < kShades; ++s)
    for (int t = 0; t < 256; ++t) shaded[s * 256 + t] = uint8_t(s * 16 + texture[t]);
}

void Start() {
  for (int16_t y = 0; y < kHalfHeight; ++y)
    for (int16_t x = 0; x < kHalfWidth; ++x) {
      // Pixel centres, in half pixels, so that the four quarters mirror exactly.
      int16_t dx = int16_t(2 * x + 1), dy = int16_t(2 * y + 1);
      around[y][x] = uint8_t(Angle1024(dx, dy) >> 1);  // the texture goes round twice
      uint32_t distance = SquareRoot(uint32_t(dx) * dx + uint32_t(dy) * dy);  // in half pixels
      uint32_t d = 8192 / (distance + 1);
      depth[y][x] = uint8_t(d > 255 ? 255 : d);
    }
  for (int d = 0; d < 256; ++d) {
    int s = kShades - 1 - (d - 24) / 11;
    shade_of_depth[d] = uint8_t(s < 0 ? 0 : s > kShades - 1 ? kShades - 1 : s);
  }
  BuildTexture(kLooks[0].pattern);
  travel = 0;
  turn = 0;
  direction = 1;
  spin = 1;
  push = 0;
  cued = CuedLook{};
}

void Step(const Moment& moment, Colours& colours) {
  if (moment.frame == 0) last_order = moment.position.order;
  if (moment.new_row && (moment.position.row - 1) % 4 == 0 && push < 24) push = 24;
  if (moment.position.order != last_order) {
    last_order = moment.position.order;
    spin = int8_t(-spin);
  }
  travel = uint16_t(travel + direction * (12 + push));
  turn = uint16_t(turn + spin * 6 + Sine(uint8_t(moment.frame)) / 16);
  if (push > 0) --push;
  uint8_t u_offset = uint8_t(turn >> 3), v_offset = uint8_t(travel >> 3);
  int8_t twist = kLooks[cued.look].twist;
  for (int d = 0; d < 256; ++d) {
    turn_at_depth[d] = uint8_t(u_offset + twist * (d >> 2));
    row_at_depth[d] = uint16_t(shade_of_depth[d] * 256 + ((d + v_offset) & 0xF0));
  }

  const Look& l = kLooks[cued.look];
  Colours base;
  for (int s = 0; s < kShades; ++s)
    for (int c = 0; c < 16; ++c) {
      Rgb lit = Mix(l.dark, l.light, uint8_t(c * 4 + 4));
      SetEntry(base, uint8_t(s * 16 + c), Mix(kBlack, lit, uint8_t((s + 1) * 4)));
    }
  ShowFlash(base, cued, colours, 4);
}

// One half row: the quarter table walked outwards (right half) or inwards (left half), its angles
// as they are or mirrored.
template <bool kInwards, bool kMirrored>
void DrawHalfRow(uint8_t* out, const uint8_t* a, const uint8_t* d) {
  for (int16_t i = 0; i < kHalfWidth; ++i) {
    int16_t x = kInwards ? int16_t(kHalfWidth - 1 - i) : i;
    uint8_t dv = d[x];
    uint8_t u = uint8_t((kMirrored ? -a[x] : a[x]) + turn_at_depth[dv]);
    out[i] = shaded[row_at_depth[dv] + (u >> 4)];
  }
}

// A new look brings its own texture, which deserves a stronger flash.
constexpr uint8_t kNewTextureFlash = 48;

void Cue(int16_t cue) {
  CueKind kind = ReactToCue(cue, kLooks, cued, kNewTextureFlash);
  if (kind == CueKind::kFlash) push = 48;
  if (kind == CueKind::kAccent) direction = int8_t(-direction);
  if (kind == CueKind::kScheme) {
    BuildTexture(kLooks[cued.look].pattern);
    push = 32;
  }
}

void Draw(uint8_t* pixels, int16_t first, int16_t rows) {
  for (int16_t y = first; y < first + rows; ++y) {
    bool top = y < kHalfHeight;
    int16_t qy = int16_t(top ? kHalfHeight - 1 - y : y - kHalfHeight);
    // The angle table is measured with y growing downwards; the top half is its mirror image.
    if (top) {
      DrawHalfRow<true, false>(pixels, around[qy], depth[qy]);
      DrawHalfRow<false, true>(pixels + kHalfWidth, around[qy], depth[qy]);
    } else {
      DrawHalfRow<true, true>(pixels, around[qy], depth[qy]);
      DrawHalfRow<false, false>(pixels + kHalfWidth, around[qy], depth[qy]);
    }
    pixels += kScreenWidth;
  }
}

}  // namespace

const Effect kTunnel{Start, Cue, Step, Draw};

}  // namespace parts
