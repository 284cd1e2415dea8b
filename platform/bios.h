#pragma once
// BIOS services: video (interrupt 10h) and keyboard (interrupt 16h).
#include <cstdint>

namespace platform {

void BiosSetVideoMode(uint8_t mode);   // 10h AH=00h
uint8_t BiosGetVideoMode();            // 10h AH=0Fh, the mode in AL
void BiosSetCursor(uint8_t column, uint8_t row);  // 10h AH=02h on page 0, counted from 0
uint8_t BiosDisplayCombination();      // 10h AX=1A00h with BX=0, the active display code in BL

// 16h AH=01h: is a key waiting? 16h AH=00h: wait for a key; returns (scan code << 8) | character.
bool BiosKeyWaiting();
uint16_t BiosReadKey();

}  // namespace platform
