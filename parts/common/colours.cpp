#include "parts/common/colours.h"

namespace parts {

void SetEntry(Colours& colours, uint8_t entry, Rgb rgb) {
  uint8_t* p = colours.level + 3 * entry;
  p[0] = rgb.red;
  p[1] = rgb.green;
  p[2] = rgb.blue;
}

Rgb EntryOf(const Colours& colours, uint8_t entry) {
  const uint8_t* p = colours.level + 3 * entry;
  return Rgb{p[0], p[1], p[2]};
}

namespace {

uint8_t Between(uint8_t from, uint8_t to, int32_t step, int32_t steps) {
  return uint8_t(from + (int32_t(to) - from) * step / steps);
}

}  // namespace

void Gradient(Colours& colours, uint8_t first, uint8_t last, Rgb from, Rgb to) {
  int32_t steps = last - first;
  if (steps <= 0) {
    SetEntry(colours, first, from);
    return;
  }
  for (int32_t i = 0; i <= steps; ++i) {
    SetEntry(colours, uint8_t(first + i),
             Rgb{Between(from.red, to.red, i, steps), Between(from.green, to.green, i, steps),
                 Between(from.blue, to.blue, i, steps)});
  }
}

Rgb Mix(Rgb from, Rgb to, uint8_t amount) {
  return Rgb{Between(from.red, to.red, amount, 64), Between(from.green, to.green, amount, 64),
             Between(from.blue, to.blue, amount, 64)};
}

void Ignite(Flash& flash, Rgb colour, uint8_t level) {
  flash.colour = colour;
  flash.level = level > kFullFlash ? kFullFlash : level;
}

void FadeFlash(Flash& flash, uint8_t step) {
  flash.level = flash.level > step ? uint8_t(flash.level - step) : 0;
}

void ApplyFlash(const Colours& base, const Flash& flash, Colours& out) {
  const uint8_t target[3] = {flash.colour.red, flash.colour.green, flash.colour.blue};
  const int32_t level = flash.level;
  for (int i = 0; i < 768; i += 3)
    for (int c = 0; c < 3; ++c)
      out.level[i + c] =
          uint8_t(base.level[i + c] + (int32_t(target[c]) - base.level[i + c]) * level / 64);
}

}  // namespace parts
