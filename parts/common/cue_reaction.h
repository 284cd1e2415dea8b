#pragma once
// What every effect does with a cue: a beat flashes white, an off-beat flashes the look's accent
// colour, a scheme cue switches to one of the other looks with a softer accent flash, and a part
// mark (or any cue the effects do not know) dips towards black. The effect is told which kind of
// cue it was and adds its own movement.
#include <cstdint>

#include "launcher/cues.h"
#include "parts/common/colours.h"

namespace parts {

enum class CueKind : uint8_t { kFlash, kAccent, kScheme, kMark };

constexpr CueKind KindOfCue(int16_t cue) {
  switch (cue) {
    case launcher::kCueFlash:
      return CueKind::kFlash;
    case launcher::kCueAccent:
      return CueKind::kAccent;
    case launcher::kCueSchemeA:
    case launcher::kCueSchemeB:
    case launcher::kCueSchemeC:
      return CueKind::kScheme;
    default:
      return CueKind::kMark;
  }
}

constexpr uint8_t kSchemeFlash = 40;
constexpr uint8_t kMarkFlash = 48;

// What the cues leave in an effect: the look it shows (0 until the first scheme cue, then 1 to 3
// for the three schemes) and the flash fading over it.
struct CuedLook {
  uint8_t look;
  Flash flash;
};

// `looks` is the effect's table of looks, each with an `accent` colour.
template <typename Look, int kLookCount>
CueKind ReactToCue(int16_t cue, const Look (&looks)[kLookCount], CuedLook& cued,
                   uint8_t scheme_flash = kSchemeFlash) {
  static_assert(kLookCount >= 1 + launcher::kCueSchemeC - launcher::kCueSchemeA + 1,
                "a look for the start and one for each scheme");
  CueKind kind = KindOfCue(cue);
  switch (kind) {
    case CueKind::kFlash:
      Ignite(cued.flash, kWhite);
      break;
    case CueKind::kAccent:
      Ignite(cued.flash, looks[cued.look].accent);
      break;
    case CueKind::kScheme:
      cued.look = uint8_t(1 + cue - launcher::kCueSchemeA);
      Ignite(cued.flash, looks[cued.look].accent, scheme_flash);
      break;
    case CueKind::kMark:
      Ignite(cued.flash, kBlack, kMarkFlash);
      break;
  }
  return kind;
}

// The frame's colours: the effect's own, `base`, pulled towards the flash, which then fades by
// `fade` parts of 64.
inline void ShowFlash(const Colours& base, CuedLook& cued, Colours& colours, uint8_t fade) {
  ApplyFlash(base, cued.flash, colours);
  FadeFlash(cued.flash, fade);
}

}  // namespace parts
