// Fire: a heat field at half resolution, fed along the bottom and by two fireballs that circle the
// screen, rising and cooling a little every frame, shown through a black-red-yellow-white table.
// Every beat of four rows flares the fire up; cue 10 flares it to white heat with a white flash,
// 20 flashes the accent; 11, 12 and 13 change the colour of the flames.
#include "parts/common/cue_reaction.h"
#include "parts/common/maths.h"
#include "parts/effects/effects.h"

namespace parts {

namespace {

constexpr int16_t kFieldWidth = kScreenWidth / 2;
constexpr int16_t kFieldHeight = kScreenHeight / 2;

// Two spare rows at the bottom hold the fuel the fire rises from.
uint8_t heat[kFieldHeight + 2][kFieldWidth];

struct Look {
  Rgb ember, flame, core, accent;
};

constexpr Look kLooks[] = {
    {{40, 0, 0}, {63, 40, 0}, {63, 63, 40}, {63, 63, 0}},  // fire
    {{0, 0, 40}, {0, 40, 63}, {50, 63, 63}, {40, 0, 63}},  // gas
    {{0, 30, 0}, {30, 63, 0}, {60, 63, 40}, {0, 63, 40}},  // witch fire
    {{30, 0, 40}, {63, 0, 40}, {63, 50, 63}, {63, 0, 0}},  // magenta
};

Random random;
uint8_t fuel;   // heat of the bottom row, 0..255
uint8_t flare;  // extra fuel after a beat or a cue, fading
uint8_t orbit;
CuedLook cued;

void Start() {
  random = Random{0xF12EF12E};
  for (auto& row : heat)
    for (uint8_t& h : row) h = 0;
  fuel = 200;
  flare = 0;
  orbit = 0;
  cued = CuedLook{};
}

void Feed(int16_t cx, int16_t cy, int16_t radius, uint8_t level) {
  for (int16_t y = int16_t(cy - radius); y <= cy + radius; ++y)
    for (int16_t x = int16_t(cx - radius); x <= cx + radius; ++x) {
      if (x < 0 || x >= kFieldWidth || y < 0 || y >= kFieldHeight) continue;
      int16_t dx = int16_t(x - cx), dy = int16_t(y - cy);
      if (dx * dx + dy * dy <= radius * radius) heat[y][x] = level;
    }
}

void Step(const Moment& moment, Colours& colours) {
  if (moment.new_row && (moment.position.row - 1) % 4 == 0 && flare < 96) flare = 96;

  // Fuel: runs of hot and cold along the two bottom rows, so that the flames rise in tongues.
  int16_t heat_level = int16_t(fuel + flare / 4);
  uint8_t fuel_level = 0;
  int16_t run = 0;
  for (int16_t x = 0; x < kFieldWidth; ++x) {
    if (run-- <= 0) {
      uint16_t r = NextRandom(random);
      run = int16_t(1 + (r & 7));
      int16_t level =
          (r & 0x30) == 0 ? 0 : int16_t(heat_level - 40 + int16_t(r >> 8) % 96 + flare / 2);
      fuel_level = uint8_t(level < 0 ? 0 : level > 255 ? 255 : level);
    }
    heat[kFieldHeight][x] = fuel_level;
    heat[kFieldHeight + 1][x] = fuel_level;
  }

  // Two fireballs on a slow Lissajous path.
  orbit = uint8_t(orbit + 2);
  uint8_t ball = uint8_t(200 + flare / 8 > 255 ? 255 : 200 + flare / 8);
  Feed(int16_t(kFieldWidth / 2 + Sine(orbit) * 60 / 127),
       int16_t(kFieldHeight / 2 + Sine(uint8_t(orbit * 2)) * 25 / 127), 5, ball);
  Feed(int16_t(kFieldWidth / 2 - Sine(orbit) * 60 / 127),
       int16_t(kFieldHeight / 2 + Cosine(uint8_t(orbit * 3)) * 25 / 127), 4, ball);

  // Every cell takes the mean of the cells below it, a little cooler.
  for (int16_t y = 0; y < kFieldHeight; ++y) {
    const uint8_t* below = heat[y + 1];
    const uint8_t* two_below = heat[y + 2 > kFieldHeight + 1 ? kFieldHeight + 1 : y + 2];
    uint8_t* row = heat[y];
    for (int16_t x = 0; x < kFieldWidth; ++x) {
      int16_t left = x > 0 ? below[x - 1] : below[x];
      int16_t right = x < kFieldWidth - 1 ? below[x + 1] : below[x];
      int16_t sum = int16_t(left + below[x] + right + two_below[x]);
      int16_t cooled = int16_t(sum * 125 / 512 - 1);  // a little cooler for each row it rises
      row[x] = uint8_t(cooled < 0 ? 0 : cooled);
    }
  }
  if (flare > 0) flare = uint8_t(flare - 1 - flare / 24);

  const Look& l = kLooks[cued.look];
  Colours base;
  Gradient(base, 0, 63, kBlack, l.ember);
  Gradient(base, 64, 159, l.ember, l.flame);
  Gradient(base, 160, 223, l.flame, l.core);
  Gradient(base, 224, 255, l.core, kWhite);
  ShowFlash(base, cued, colours, 3);
}

void Cue(int16_t cue) {
  CueKind kind = ReactToCue(cue, kLooks, cued);
  if (kind == CueKind::kFlash) flare = 255;
  if (kind == CueKind::kAccent) flare = 160;
}

void Draw(uint8_t* pixels, int16_t first, int16_t rows) {
  for (int16_t y = first; y < first + rows; ++y) {
    const uint8_t* source = heat[y / 2];
    for (int16_t x = 0; x < kFieldWidth; ++x) {
      pixels[0] = source[x];
      pixels[1] = source[x];
      pixels += 2;
    }
  }
}

}  // namespace

const Effect kFire{Start, Cue, Step, Draw};

}  // namespace parts
