#pragma once
// Colour tables for the effects: 256 entries of red, green and blue in DAC levels 0..63, and the
// flashes that the cues set off.
#include <cstdint>

namespace parts {

struct Colours {
  uint8_t level[768];
};

struct Rgb {
  uint8_t red, green, blue;
};

constexpr Rgb kWhite{63, 63, 63};
constexpr Rgb kBlack{0, 0, 0};

void SetEntry(Colours& colours, uint8_t entry, Rgb rgb);
Rgb EntryOf(const Colours& colours, uint8_t entry);
// Entries first..last run evenly from `from` to `to` (both ends included).
void Gradient(Colours& colours, uint8_t first, uint8_t last, Rgb from, Rgb to);
// `from` and `to` mixed, `amount` 0..64 parts of `to`.
Rgb Mix(Rgb from, Rgb to, uint8_t amount);

// A flash: the whole table pulled towards one colour, fading a little every frame.
struct Flash {
  uint8_t level;  // 0..64, parts of the flash colour
  Rgb colour;
};

constexpr uint8_t kFullFlash = 64;

void Ignite(Flash& flash, Rgb colour, uint8_t level = kFullFlash);
void FadeFlash(Flash& flash, uint8_t step);
// `out` := `base` pulled towards the flash colour. `out` may be `base`.
void ApplyFlash(const Colours& base, const Flash& flash, Colours& out);

}  // namespace parts
