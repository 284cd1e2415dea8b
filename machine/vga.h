#pragma once
// The VGA of the virtual PC: the DAC behind ports 3C6h..3C9h with its read and write index state
// machine, input status register 1 at 3DAh whose retrace bit follows the 70 Hz frame of the
// machine's clock, and the BIOS mode set for modes 3 and 13h. Video memory (A000h, B000h, B800h) is
// plain machine memory.
#include <cstdint>

#include "machine/port_bus.h"

namespace machine {

constexpr uint16_t kDacPelMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;   // write: read index; read: DAC state (0 write, 3 read)
constexpr uint16_t kDacWriteIndex = 0x3C8;  // write: write index; read: the write index
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kStatusRetrace = 0x08;
constexpr uint8_t kStatusNotDisplaying = 0x01;

constexpr uint32_t kTextMemoryColour = 0xB8000;
constexpr uint32_t kTextMemoryMono = 0xB0000;
constexpr uint32_t kGraphicsMemory = 0xA0000;
// Where a text mode's cells are: the monochrome mode 7 at B000h, the colour modes at B800h.
constexpr uint32_t TextMemoryStart(uint8_t mode) {
  return mode == 7 ? kTextMemoryMono : kTextMemoryColour;
}
// The picture of the text modes this VGA sets (3 and 7): 80 x 25 cells.
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

// Frame timing of the 70 Hz modes: a 25.175 MHz dot clock, 800 dots a line, 449 lines a frame,
// 400 of them shown; vertical sync on lines 412 and 413.
constexpr uint64_t kDotClockHz = 25175000;
constexpr uint64_t kDotsPerLine = 800;
constexpr uint64_t kVisibleDots = 640;
constexpr uint64_t kLinesPerFrame = 449;
constexpr uint64_t kVisibleLines = 400;
constexpr uint64_t kRetraceFirstLine = 412;
constexpr uint64_t kRetraceLines = 2;

struct VgaState {
  uint8_t dac[256][3];  // 6-bit levels
  uint8_t pel_mask;
  uint8_t write_index;
  uint8_t write_component;  // 0 red, 1 green, 2 blue
  uint8_t write_latch[3];   // an entry is stored when its blue arrives
  uint8_t read_index;
  uint8_t read_component;
  uint8_t read_mode;              // the last index set was the read index
  uint8_t mode;                   // current BIOS video mode (without bit 7)
  uint8_t attribute_palette[16];  // attribute controller: text colour -> DAC entry
  uint8_t display_combination;    // active display code of 10h AX=1A00h: 8, VGA with colour display
};

VgaState& Vga();

void BootVga();
// The DAC's ports (3C6h..3C9h) as a device, for tests that watch or wrap them.
PortDevice DacPortDevice();
void AttachVga(bool booting);

// BIOS mode set: loads the mode's standard palette and attribute mapping; unless keep_memory,
// clears the mode's video memory. Modes other than 3 and 13h are taken as 3 for the palette.
void SetVgaMode(uint8_t mode, bool keep_memory);

// Frame position of machine time `ticks`.
struct FramePosition {
  uint64_t frame;
  uint64_t line;
  uint64_t dot;
};
FramePosition FrameAt(uint64_t ticks);
uint8_t InputStatusAt(uint64_t ticks);
// The program's reads of `port` that follow wait for a change of `mask`'s bits (0: it no longer
// says): a polling of the status then ends only at a change of those.
void WatchPolledBits(uint16_t port, uint8_t mask);
// Machine time at which the vertical retrace of frame `frame` starts (the first tick that shows
// it).
uint64_t RetraceStart(uint64_t frame);
// The first tick after `ticks` at which the input status differs from its value at `ticks`
// (either bit), and the first at which the retrace bit does.
uint64_t NextStatusChange(uint64_t ticks);
// The first tick after `ticks` at which a bit of `mask` differs from its value at `ticks`
// (UINT64_MAX when none of them ever changes): a retrace wait's next change is found at once, not
// line by line.
uint64_t NextStatusChange(uint64_t ticks, uint8_t mask);

// Standard DAC contents of a mode (768 levels) and its attribute-to-DAC mapping.
void StandardPalette(uint8_t mode, uint8_t (&levels)[256][3]);

// The display colour (8 bits per component) of DAC entry `index` as the DAC shows it now.
struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb DacColour(const VgaState& vga, uint8_t index);
inline uint8_t Level8(uint8_t level6) {
  return uint8_t((level6 & 63) * 255 / 63);
}

}  // namespace machine
