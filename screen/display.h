#pragma once
// Display services: the vertical retrace, the BIOS mode set, the VGA test and the text screen
// found at start-up.
#include <cstdint>

#include "platform/far_ptr.h"

namespace screen {

extern bool VgaPresent;
extern uint16_t ScreenColumns;
extern uint16_t ScreenRows;
extern uint16_t StartMode;
extern bool ColorText;
extern platform::FarPtr TextVideo;

// Returns at the start of the next vertical retrace (a retrace in progress is let run out first).
// On a display whose status register never shows one it gives up after a bounded wait.
void WaitRetrace();
bool DetectVga();
void SetVideoMode(uint8_t mode);
void UpdateScreenSize();

void InitTextScreen();  // start-up step, after the console has started
void StartVgaTest();    // start-up step: VgaPresent := DetectVga

}  // namespace screen
