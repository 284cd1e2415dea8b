#pragma once
// The keys of a window as the PC's BIOS gives them: (scan code << 8) | character, scan codes of the
// PC/AT keyboard (set 1) with the US layout's characters.
#include <cstdint>

namespace machine {

// Modifier state of a key press.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// `sdl_scancode` is SDL's (USB HID usage) code of the key. Returns 0 for a key the BIOS ignores
// (a modifier on its own, a key the PC does not have).
uint16_t BiosKeyForScancode(int sdl_scancode, KeyModifiers modifiers);

}  // namespace machine
