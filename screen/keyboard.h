#pragma once
// Keys as single byte codes: characters as typed (1..154), extended keys folded into 155..255.
#include <cstdint>

#include "platform/far_ptr.h"

namespace screen {

extern bool KeyboardHooked;       // a keyboard handler of the system is on interrupt 9
extern platform::FarPtr SavedInt9;  // the vector it replaced

void StartKeyboard();  // start-up step: KeyboardHooked := false
uint8_t ReadKeyCode();
void FlushKeyboard();
void ReleaseKeyboard();

}  // namespace screen
