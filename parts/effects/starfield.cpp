// Starfield: stars flying at the viewer, rolling slowly, drawn with trails that grow with the
// speed, over a glow across the middle of the screen. Cue 10 throws the field into warp speed with
// a white flash; 20 flashes the accent colour and turns the roll around; 11, 12 and 13 change the
// colours and the roll; every beat of four rows gives a short push.
#include "parts/common/cue_reaction.h"
#include "parts/common/maths.h"
#include "parts/effects/effects.h"

namespace parts {

namespace {

constexpr int kStars = 300;
constexpr int kTrail = 5;          // points drawn for each star, the star itself first
constexpr int16_t kFar = 1024;     // depth at which stars appear
constexpr int16_t kNear = 24;      // depth at which they have passed
constexpr int16_t kSpread = 1500;  // half the width of the field

// Entries: 0..63 the background glow, 64..127 the stars from dim to bright.
constexpr uint8_t kGlowFirst = 0;
constexpr uint8_t kStarFirst = 64;

struct Star {
  int16_t x, y, z;
};

struct Point {
  int16_t x, y;
  uint8_t colour;
};

struct Look {
  Rgb glow, star, accent;
  int8_t roll;  // roll speed
};

constexpr Look kLooks[] = {
    {{8, 4, 22}, {50, 58, 63}, {63, 50, 10}, 1},
    {{22, 4, 14}, {63, 56, 40}, {10, 50, 63}, -2},
    {{2, 16, 20}, {40, 63, 56}, {63, 20, 40}, 3},
    {{18, 12, 2}, {63, 63, 50}, {30, 30, 63}, -1},
};

Star stars[kStars];
Point points[kStars * kTrail + kStars * 3];
int16_t point_count;
uint8_t row_colour[kScreenHeight];

Random random;
int16_t speed;  // depth units a frame, times 4
int16_t warp;   // extra speed, fading
int8_t roll_direction;
uint16_t roll;  // angle in 1/4 steps
CuedLook cued;

void Respawn(Star& star, int16_t z) {
  star.x = int16_t(int32_t(NextRandom(random) % (2 * kSpread)) - kSpread);
  star.y = int16_t(int32_t(NextRandom(random) % (2 * kSpread)) - kSpread);
  star.z = z;
}

void Start() {
  random = Random{0x5EED1234};
  for (Star& star : stars) Respawn(star, int16_t(kNear + NextRandom(random) % (kFar - kNear)));
  speed = 24;
  warp = 0;
  roll_direction = 1;
  roll = 0;
  cued = CuedLook{};
  point_count = 0;
}

bool Project(const Star& star, int16_t z, int8_t cosine, int8_t sine, Point& point) {
  int32_t x = (int32_t(star.x) * cosine - int32_t(star.y) * sine) / 128;
  int32_t y = (int32_t(star.x) * sine + int32_t(star.y) * cosine) / 128;
  point.x = int16_t(kScreenWidth / 2 + x * 96 / z);
  point.y = int16_t(kScreenHeight / 2 + y * 96 / z);
  return point.x >= 0 && point.x < kScreenWidth && point.y >= 0 && point.y < kScreenHeight;
}

void Step(const Moment& moment, Colours& colours) {
  if (moment.new_row && (moment.position.row - 1) % 4 == 0 && warp < 40) warp = 40;
  int16_t move = int16_t((speed + warp) / 4);
  if (warp > 0) warp = int16_t(warp - 1 - warp / 16);
  roll = uint16_t(roll + roll_direction * kLooks[cued.look].roll);
  uint8_t angle = uint8_t(roll >> 2);
  int8_t cosine = Cosine(angle), sine = Sine(angle);

  point_count = 0;
  int16_t trail_gap = int16_t(move / 2 + 1);
  for (Star& star : stars) {
    star.z = int16_t(star.z - move);
    Point head;
    if (star.z < kNear || !Project(star, star.z, cosine, sine, head)) {
      Respawn(star, int16_t(kFar - NextRandom(random) % 64));
      continue;
    }
    // Brightness 0..63 from the depth.
    int16_t bright = int16_t(63 - int32_t(star.z) * 63 / kFar);
    head.colour = uint8_t(kStarFirst + bright);
    points[point_count++] = head;
    if (star.z < kFar / 4) {  // near stars are bigger
      points[point_count++] = Point{int16_t(head.x + 1), head.y, head.colour};
      points[point_count++] = Point{head.x, int16_t(head.y + 1), head.colour};
      points[point_count++] = Point{int16_t(head.x + 1), int16_t(head.y + 1), head.colour};
    }
    for (int t = 1; t < kTrail && move > 6; ++t) {
      Point tail;
      int16_t z = int16_t(star.z + t * trail_gap);
      if (z >= kFar || !Project(star, z, cosine, sine, tail)) break;
      tail.colour = uint8_t(kStarFirst + bright * (kTrail - t) / kTrail);
      points[point_count++] = tail;
    }
  }

  // The glow: brightest across the middle, breathing with the beat.
  for (int16_t y = 0; y < kScreenHeight; ++y) {
    int16_t off = int16_t(y < kScreenHeight / 2 ? kScreenHeight / 2 - y : y - kScreenHeight / 2);
    int16_t level = int16_t(63 - off * 63 / (kScreenHeight / 2));
    row_colour[y] = uint8_t(kGlowFirst + level * level / 64);
  }

  const Look& l = kLooks[cued.look];
  Colours base{};
  uint8_t breath = uint8_t(40 + Sine(uint8_t(moment.frame * 2)) / 8 + warp / 8);
  Gradient(base, kGlowFirst, kGlowFirst + 63, kBlack,
           Mix(kBlack, l.glow, breath > 64 ? 64 : breath));
  Gradient(base, kStarFirst, kStarFirst + 63, Mix(kBlack, l.star, 8), l.star);
  ShowFlash(base, cued, colours, 4);
}

void Cue(int16_t cue) {
  CueKind kind = ReactToCue(cue, kLooks, cued);
  if (kind == CueKind::kFlash) warp = 160;
  if (kind == CueKind::kScheme) warp = 80;
  if (kind == CueKind::kAccent) roll_direction = int8_t(-roll_direction);
}

void Draw(uint8_t* pixels, int16_t first, int16_t rows) {
  for (int16_t r = 0; r < rows; ++r) {
    uint8_t colour = row_colour[first + r];
    uint8_t* row = pixels + r * kScreenWidth;
    for (int16_t x = 0; x < kScreenWidth; ++x) row[x] = colour;
  }
  for (int16_t i = 0; i < point_count; ++i) {
    const Point& p = points[i];
    if (p.y < first || p.y >= first + rows || p.x >= kScreenWidth) continue;
    uint8_t& pixel = pixels[(p.y - first) * kScreenWidth + p.x];
    if (p.colour > pixel) pixel = p.colour;  // the brighter point wins where two meet
  }
}

}  // namespace

const Effect kStarfield{Start, Cue, Step, Draw};

}  // namespace parts
