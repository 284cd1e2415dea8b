// Plasma: four sine waves across the screen (along x, along y and both diagonals) summed per pixel,
// with a cycling colour table. Cue 10 flashes white, 20 flashes the scheme's accent colour and
// turns the cycling around; 11, 12 and 13 change the colour scheme; every beat of four rows pushes
// the waves.
#include "parts/common/cue_reaction.h"
#include "parts/common/maths.h"
#include "parts/effects/effects.h"

namespace parts {

namespace {

// A cyclic colour table: each component a sine of the entry with its own frequency and phase.
struct Scheme {
  uint8_t frequency[3];
  uint8_t phase[3];
  Rgb accent;
};

constexpr Scheme kSchemes[] = {
    {{1, 1, 1}, {0, 85, 170}, {63, 20, 0}},     // rainbow
    {{1, 2, 1}, {0, 64, 128}, {0, 40, 63}},     // fire and ice
    {{2, 1, 3}, {64, 0, 32}, {63, 0, 40}},      // neon
    {{1, 1, 2}, {128, 100, 64}, {20, 63, 10}},  // sea
};

uint8_t along_x[kScreenWidth];
uint8_t along_y[kScreenHeight];
uint8_t diagonal[kScreenWidth + kScreenHeight];
uint8_t antidiagonal[kScreenWidth + kScreenHeight];

uint16_t phase[4];
int8_t cycle_direction;
uint8_t cycle;
uint8_t push;  // extra wave speed after a beat, fading
CuedLook cued;

void Start() {
  for (uint16_t& p : phase) p = 0;
  cycle_direction = 1;
  cycle = 0;
  push = 0;
  cued = CuedLook{};
}

// 0..63 from a sine.
uint8_t Wave(uint8_t angle) {
  return uint8_t((Sine(angle) + 127) / 4);
}

void Step(const Moment& moment, Colours& colours) {
  if (moment.new_row && (moment.position.row - 1) % 4 == 0) push = 12;
  uint16_t speed = uint16_t(4 + push);
  phase[0] = uint16_t(phase[0] + speed * 3);
  phase[1] = uint16_t(phase[1] + speed * 2);
  phase[2] = uint16_t(phase[2] + speed * 5);
  phase[3] = uint16_t(phase[3] + speed);
  if (push > 0) --push;
  uint8_t p0 = uint8_t(phase[0] >> 3), p1 = uint8_t(phase[1] >> 3), p2 = uint8_t(phase[2] >> 3),
          p3 = uint8_t(phase[3] >> 3);

  // Each wave slowly changes its own wavelength too, so the pattern never settles into a grid.
  uint8_t stretch = uint8_t(3 + (Sine(p3) + 127) / 128);
  for (int16_t x = 0; x < kScreenWidth; ++x) along_x[x] = Wave(uint8_t(x * stretch / 2 + p0));
  for (int16_t y = 0; y < kScreenHeight; ++y)
    along_y[y] = Wave(uint8_t(y * 2 + p1 + Sine(uint8_t(y + p3)) / 4));
  for (int16_t d = 0; d < kScreenWidth + kScreenHeight; ++d) {
    diagonal[d] = Wave(uint8_t(d * 3 / 2 - p2));
    antidiagonal[d] = Wave(uint8_t(d + p3 * 2 + Sine(uint8_t(d * 2 - p0)) / 8));
  }

  cycle = uint8_t(cycle + cycle_direction * 2);
  const Scheme& s = kSchemes[cued.look];
  Colours base;
  for (int i = 0; i < 256; ++i) {
    uint8_t* entry = base.level + 3 * i;
    for (int c = 0; c < 3; ++c)
      entry[c] = uint8_t((Sine(uint8_t(i * s.frequency[c] + s.phase[c] + cycle)) + 127) / 4);
  }
  ShowFlash(base, cued, colours, 4);
}

void Cue(int16_t cue) {
  if (ReactToCue(cue, kSchemes, cued) == CueKind::kAccent)
    cycle_direction = int8_t(-cycle_direction);
}

void Draw(uint8_t* pixels, int16_t first, int16_t rows) {
  for (int16_t y = first; y < first + rows; ++y) {
    uint8_t row_value = along_y[y];
    const uint8_t* d = diagonal + y;
    const uint8_t* e = antidiagonal + (kScreenHeight - 1 - y);
    for (int16_t x = 0; x < kScreenWidth; ++x)
      *pixels++ = uint8_t(along_x[x] + row_value + d[x] + e[x]);
  }
}

}  // namespace

const Effect kPlasma{Start, Cue, Step, Draw};

}  // namespace parts
