// Scroller: the closing words in big letters riding a sine wave, with a drop shadow, over moving
// copper bars and drifting stars, mirrored in rippling water below. Cue 10 flashes white, 20
// flashes the accent and makes the wave leap; 11, 12 and 13 recolour the scene; every beat of four
// rows bounces the copper bars.
#include "parts/common/cue_reaction.h"
#include "parts/common/maths.h"
#include "parts/effects/effects.h"
#include "parts/effects/font.h"

namespace parts {

namespace {

constexpr char kMessage[] =
    "THANK YOU FOR WATCHING!     SIX PARTS, ONE SOUNDTRACK, ONE ULTRASOUND CARD AND A LOT OF SINE "
    "TABLES...     EVERY PICTURE WAS DRAWN IN MODE 13H, 320 X 200 IN 256 COLOURS, AND TIMED TO THE "
    "MUSIC THROUGH SIX BYTES SHARED WITH THE LAUNCHER.     GREETINGS TO EVERYONE WHO STILL WAITS "
    "FOR "
    "THE VERTICAL RETRACE, COUNTS CYCLES ON A 386 AND KEEPS A TRACKER OPEN AFTER MIDNIGHT.     "
    "CODE, MUSIC AND PIXELS MADE WITH CARE.     SEE YOU AT THE NEXT PARTY!               ";
constexpr int kMessageLength = sizeof(kMessage) - 1;

constexpr int16_t kScale = 4;                               // screen pixels to a font pixel
constexpr int16_t kCellWidth = (kGlyphWidth + 1) * kScale;  // one letter and its gap
constexpr int16_t kLetterHeight = kGlyphHeight * kScale;
constexpr int16_t kHorizon = 160;  // the water line
constexpr int16_t kShadow = 4;     // shadow offset, right and down

// Entries.
constexpr uint8_t kSky = 0;       // 0..31 the sky from top to horizon
constexpr uint8_t kBars = 32;     // 32..79 three copper bars of 16
constexpr uint8_t kStar = 80;     // 80..95 stars, dim to bright
constexpr uint8_t kLetters = 96;  // 96..127 the letters, top to bottom
constexpr uint8_t kShade = 128;   // the shadow
constexpr uint8_t kWater = 160;   // 160..191 the water, horizon to bottom
constexpr uint8_t kMirror = 192;  // 192..223 the mirrored letters

constexpr int kBarCount = 3;
constexpr int16_t kBarHeight = 16;
constexpr int kStars = 60;

struct Look {
  Rgb sky_top, sky_bottom, bar[kBarCount], letters_top, letters_bottom, water, accent;
};

constexpr Look kLooks[] = {
    {{0, 0, 8},
     {10, 4, 24},
     {{63, 20, 20}, {20, 63, 20}, {20, 30, 63}},
     {63, 63, 30},
     {63, 20, 0},
     {0, 10, 30},
     {63, 0, 40}},
    {{8, 0, 0},
     {30, 8, 16},
     {{63, 40, 0}, {63, 63, 20}, {63, 10, 40}},
     {40, 63, 63},
     {0, 20, 63},
     {20, 4, 20},
     {0, 63, 40}},
    {{0, 6, 4},
     {4, 24, 20},
     {{0, 63, 40}, {40, 63, 0}, {0, 40, 63}},
     {63, 40, 63},
     {40, 0, 63},
     {0, 20, 16},
     {63, 63, 0}},
    {{0, 0, 0},
     {20, 20, 30},
     {{63, 63, 63}, {40, 40, 50}, {63, 50, 30}},
     {63, 63, 63},
     {30, 40, 63},
     {8, 8, 20},
     {63, 30, 0}},
};

struct Star {
  int16_t x, y;  // x in 1/4 pixels
  uint8_t speed;
};

// Per screen column: the font column shown there and how far down the wave has put it.
uint8_t column_bits[kScreenWidth + kShadow];
int16_t letter_top[kScreenWidth + kShadow];
// Per row: the sky or copper colour.
uint8_t row_colour[kHorizon];
int8_t ripple[kScreenHeight - kHorizon];

Star stars[kStars];
Random random;
uint32_t scroll;  // in pixels
uint8_t wave;
int16_t leap;    // extra wave height, fading
int16_t bounce;  // copper bar bounce, fading
CuedLook cued;

void Start() {
  random = Random{0x0C105E};
  for (Star& star : stars) {
    star.x = int16_t(NextRandom(random) % (kScreenWidth * 4));
    star.y = int16_t(NextRandom(random) % kHorizon);
    star.speed = uint8_t(1 + NextRandom(random) % 6);
  }
  scroll = 0;
  wave = 0;
  leap = 0;
  bounce = 0;
  cued = CuedLook{};
}

// Letters: each screen column shows one font column, lifted by the wave. The table runs kShadow
// columns to the left of the screen, for the shadow.
void MoveLetters() {
  int16_t height = int16_t(30 + leap);
  uint16_t within = uint16_t(scroll % kCellWidth);
  uint16_t letter = uint16_t(scroll / kCellWidth % kMessageLength);
  const uint8_t* glyph = GlyphColumns(kMessage[letter]);
  for (int16_t i = 0; i < kScreenWidth + kShadow; ++i) {
    uint16_t column = uint16_t(within / kScale);
    column_bits[i] = column < kGlyphWidth ? glyph[column] : 0;
    if (++within == kCellWidth) {
      within = 0;
      if (++letter == kMessageLength) letter = 0;
      glyph = GlyphColumns(kMessage[letter]);
    }
    letter_top[i] = int16_t(84 + (Sine(uint8_t(wave + i)) * height >> 7) +
                            (Sine(uint8_t(wave * 2 - i / 2)) >> 4));
  }
  if (leap > 0) --leap;
}

// Sky with three copper bars swinging across it.
void SwingBars(uint32_t frame) {
  for (int16_t y = 0; y < kHorizon; ++y) row_colour[y] = uint8_t(kSky + y * 32 / kHorizon);
  for (int b = 0; b < kBarCount; ++b) {
    int16_t centre =
        int16_t(kHorizon / 2 + Sine(uint8_t(frame * 2 + b * 40)) * (60 + bounce) / 127);
    for (int16_t i = 0; i < kBarHeight; ++i) {
      int16_t y = int16_t(centre - kBarHeight / 2 + i);
      if (y >= 0 && y < kHorizon) row_colour[y] = uint8_t(kBars + b * kBarHeight + i);
    }
  }
  if (bounce > 0) --bounce;
}

void MoveStarsAndWater(uint32_t frame) {
  for (Star& star : stars) {
    star.x = int16_t(star.x - star.speed);
    if (star.x < 0) {
      star.x = int16_t(star.x + kScreenWidth * 4);
      star.y = int16_t(NextRandom(random) % kHorizon);
    }
  }
  for (int16_t i = 0; i < kScreenHeight - kHorizon; ++i)
    ripple[i] = int8_t(Sine(uint8_t(i * 8 + frame * 4)) * (i / 8 + 1) / 127);
}

void Step(const Moment& moment, Colours& colours) {
  if (moment.new_row && (moment.position.row - 1) % 4 == 0) bounce = 24;
  scroll += 2;
  wave = uint8_t(wave + 3);
  MoveLetters();
  SwingBars(moment.frame);
  MoveStarsAndWater(moment.frame);

  // The palette of the cued look: sky, bars, stars, letters and their mirror, shade and water.
  const Look& l = kLooks[cued.look];
  Colours base{};
  Gradient(base, kSky, kSky + 31, l.sky_top, l.sky_bottom);
  for (int b = 0; b < kBarCount; ++b) {
    Gradient(base, uint8_t(kBars + b * kBarHeight), uint8_t(kBars + b * kBarHeight + 7), kBlack,
             l.bar[b]);
    Gradient(base, uint8_t(kBars + b * kBarHeight + 8), uint8_t(kBars + b * kBarHeight + 15),
             l.bar[b], kBlack);
  }
  Gradient(base, kStar, kStar + 15, Mix(kBlack, kWhite, 16), kWhite);
  // The letters' colours roll slowly downwards.
  for (int i = 0; i < 32; ++i) {
    uint8_t amount = uint8_t((Sine(uint8_t(i * 8 - moment.frame * 3)) + 127) / 4);
    SetEntry(base, uint8_t(kLetters + i), Mix(l.letters_top, l.letters_bottom, amount));
    SetEntry(base, uint8_t(kMirror + i),
             Mix(l.water, Mix(l.letters_top, l.letters_bottom, amount), 24));
  }
  Gradient(base, kShade, kShade + 31, kBlack, kBlack);
  Gradient(base, kWater, kWater + 31, Mix(l.water, kWhite, 12), l.water);
  ShowFlash(base, cued, colours, 4);
}

// Colour of row r (0..27) of a letter.
inline uint8_t LetterColour(uint8_t first_entry, int16_t r) {
  return uint8_t(first_entry + r * 32 / kLetterHeight);
}

// The letters, or their shadow, column by column: each column's lit font rows as spans of screen
// rows, clipped to the band and to the sky. `lift` moves them down (the shadow), `shift` right.
void DrawLetters(uint8_t* pixels, int16_t first, int16_t end, int16_t shift, int16_t lift,
                 bool shadow) {
  if (end > kHorizon) end = kHorizon;
  for (int16_t x = 0; x < kScreenWidth; ++x) {
    int16_t i = int16_t(x + kShadow - shift);
    uint8_t bits = column_bits[i];
    if (bits == 0) continue;
    int16_t top = int16_t(letter_top[i] + lift);
    if (top >= end || top + kLetterHeight <= first) continue;
    for (int16_t g = 0; g < kGlyphHeight; ++g) {
      if (!((bits >> g) & 1)) continue;
      int16_t from = int16_t(top + g * kScale), to = int16_t(from + kScale);
      if (from < first) from = first;
      if (to > end) to = end;
      for (int16_t y = from; y < to; ++y)
        pixels[(y - first) * kScreenWidth + x] =
            shadow ? kShade : LetterColour(kLetters, int16_t(y - top));
    }
  }
}

// The water mirrors the letters about the horizon, each row shifted by its ripple.
void DrawReflection(uint8_t* pixels, int16_t first, int16_t end) {
  int16_t from = first < kHorizon ? kHorizon : first;
  if (from >= end) return;
  for (int16_t source = 0; source < kScreenWidth; ++source) {
    int16_t i = int16_t(source + kShadow);
    uint8_t bits = column_bits[i];
    if (bits == 0) continue;
    int16_t top = letter_top[i];
    // Letter row r shows mirrored at screen row 2 * kHorizon - 1 - (top + r).
    int16_t lowest = int16_t(2 * kHorizon - 1 - top);
    if (lowest < from || lowest - (kLetterHeight - 1) >= end) continue;
    for (int16_t r = 0; r < kLetterHeight; ++r) {
      if (!((bits >> (r / kScale)) & 1)) continue;
      int16_t y = int16_t(lowest - r);
      if (y < from || y >= end) continue;
      int16_t x = int16_t(source - ripple[y - kHorizon]);
      if (x >= 0 && x < kScreenWidth)
        pixels[(y - first) * kScreenWidth + x] = LetterColour(kMirror, r);
    }
  }
}

void Cue(int16_t cue) {
  if (ReactToCue(cue, kLooks, cued) == CueKind::kAccent) leap = 24;
}

void Draw(uint8_t* pixels, int16_t first, int16_t rows) {
  int16_t end = int16_t(first + rows);
  for (int16_t y = first; y < end; ++y) {
    uint8_t colour = y < kHorizon
                         ? row_colour[y]
                         : uint8_t(kWater + (y - kHorizon) * 32 / (kScreenHeight - kHorizon));
    uint8_t* row = pixels + (y - first) * kScreenWidth;
    for (int16_t x = 0; x < kScreenWidth; ++x) row[x] = colour;
  }
  for (const Star& star : stars) {
    if (star.y < first || star.y >= end) continue;
    uint8_t& pixel = pixels[(star.y - first) * kScreenWidth + star.x / 4];
    if (pixel < kBars) pixel = uint8_t(kStar + star.speed * 2 + 3);  // only on open sky
  }
  DrawLetters(pixels, first, end, kShadow, kShadow, true);
  DrawLetters(pixels, first, end, 0, 0, false);
  DrawReflection(pixels, first, end);
}

}  // namespace

const Effect kScroller{Start, Cue, Step, Draw};

}  // namespace parts
