#include "machine/vga.h"

#include <cstring>

#include "machine/bios_data.h"
#include "machine/idle.h"
#include "machine/machine.h"
#include "machine/port_bus.h"

namespace machine {
namespace {

VgaState* vga = nullptr;  // this process's view of the shared block

// The last status read of this process: its answer and the platform call it came with.
struct LastStatusRead {
  bool valid;
  uint8_t status;
  uint64_t call;
};
// The status bits this process's polling waits for (WatchPolledBits), 0 when it did not say.
uint8_t watched_status_bits = 0;
LastStatusRead last_read{};

// The 16 default colours as entries of the 64-colour EGA set (brown is entry 14h, the bright
// colours 38h..3Fh): the text modes' attribute palette, and mode 13h's first 16 DAC entries.
constexpr uint8_t kDefaultColours[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t kIdentityAttributePalette[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                   8, 9, 10, 11, 12, 13, 14, 15};

// Entry i of the EGA set: bits 0..2 add 42 to blue, green, red; bits 3..5 add 21.
void EgaColour(uint8_t i, uint8_t (&rgb)[3]) {
  rgb[0] = uint8_t((i & 4 ? 42 : 0) + (i & 32 ? 21 : 0));
  rgb[1] = uint8_t((i & 2 ? 42 : 0) + (i & 16 ? 21 : 0));
  rgb[2] = uint8_t((i & 1 ? 42 : 0) + (i & 8 ? 21 : 0));
}

// Mode 13h: the 16 default colours, 16 greys, then nine rings of 24 hues (three brightnesses, each
// at high, medium and low saturation), then 8 blacks.
void Mode13Palette(uint8_t (&levels)[256][3]) {
  static constexpr uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};
  static constexpr uint8_t kRingLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  for (int i = 0; i < 16; ++i) EgaColour(kDefaultColours[i], levels[i]);
  for (int i = 0; i < 16; ++i)
    levels[16 + i][0] = levels[16 + i][1] = levels[16 + i][2] = kGreys[i];
  int entry = 32;
  for (const auto& ring : kRingLevels) {
    // Around the hue circle from blue: red rises, blue falls, green rises, red falls, blue rises,
    // green falls; each move in four steps.
    int r = 0, g = 0, b = 4;
    const int moves[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
    int* component[3] = {&r, &g, &b};
    for (const auto& move : moves) {
      for (int step = 0; step < 4; ++step) {
        levels[entry][0] = ring[r];
        levels[entry][1] = ring[g];
        levels[entry][2] = ring[b];
        ++entry;
        *component[move[0]] += move[1];
      }
    }
  }
  for (; entry < 256; ++entry) levels[entry][0] = levels[entry][1] = levels[entry][2] = 0;
}

uint8_t DacIn(uint16_t port) {
  VgaState& v = Vga();
  switch (port) {
    case kDacPelMask:
      return v.pel_mask;
    case kDacReadIndex:
      return v.read_mode ? 3 : 0;
    case kDacWriteIndex:
      return v.write_index;
    case kDacData: {
      uint8_t level = v.dac[v.read_index][v.read_component] & 63;
      if (++v.read_component == 3) {
        v.read_component = 0;
        ++v.read_index;
      }
      return level;
    }
  }
  return 0xFF;
}

void DacOut(uint16_t port, uint8_t value) {
  VgaState& v = Vga();
  switch (port) {
    case kDacPelMask:
      v.pel_mask = value;
      return;
    case kDacReadIndex:
      v.read_index = value;
      v.read_component = 0;
      v.read_mode = 1;
      return;
    case kDacWriteIndex:
      v.write_index = value;
      v.write_component = 0;
      v.read_mode = 0;
      return;
    case kDacData:
      // The DAC keeps 6 bits of each level; the entry changes when its third level arrives.
      v.write_latch[v.write_component] = value & 63;
      if (++v.write_component == 3) {
        memcpy(v.dac[v.write_index], v.write_latch, 3);
        v.write_component = 0;
        ++v.write_index;
      }
      return;
  }
}

// A program that reads the status again straight after it got the same answer is polling it: it
// waits for the answer to change. The machine runs its polling on at once, read for read, to the
// read that brings the change (idle.h), so the program sees each change at the very tick it would
// have. A program that said it waits for some bits only (WatchPolledBits: the retrace) reads on
// across changes of the others (the display bit, at every scan line): those do not end the
// polling, so the machine need not hand the CPU back at every line.
uint8_t StatusIn(uint16_t) {
  uint8_t status = InputStatusAt(Now());
  const bool follows = last_read.valid && last_read.call + 1 == PlatformCalls();
  if (follows && status == last_read.status) {
    const uint8_t watched = watched_status_bits ? watched_status_bits : 0xFF;
    status = PollUntilChange(Polling{PolledRegister::kVgaStatus, status, watched, LastSpend()});
  }
  last_read = LastStatusRead{true, status, PlatformCalls()};
  return status;
}
void StatusOut(uint16_t, uint8_t) {}  // the feature control register: nothing to do

// Below this many ticks (about 170 hours) the conversion to dots fits in 64 bits.
constexpr uint64_t kShortTicks = UINT64_MAX / kDotClockHz;

uint64_t DotsAt(uint64_t ticks) {
  if (ticks < kShortTicks) return ticks * kDotClockHz / kPitHz;
  return uint64_t((unsigned __int128)ticks * kDotClockHz / kPitHz);
}

// The first tick that shows dot `dots` (counted from the start of machine time).
uint64_t FirstTickOfDot(uint64_t dots) {
  return uint64_t(((unsigned __int128)dots * kPitHz + kDotClockHz - 1) / kDotClockHz);
}

uint8_t StatusOfDot(uint64_t dots) {
  const uint64_t line = dots / kDotsPerLine % kLinesPerFrame;
  const uint64_t dot = dots % kDotsPerLine;
  uint8_t status = 0;
  if (line >= kRetraceFirstLine && line < kRetraceFirstLine + kRetraceLines)
    status |= kStatusRetrace;
  if (line >= kVisibleLines || dot >= kVisibleDots) status |= kStatusNotDisplaying;
  return status;
}

// The first dot after `dots` at which the status changes. It changes only where the visible part
// of a line ends or a line begins.
uint64_t NextStatusChangeDot(uint64_t dots) {
  const uint8_t status = StatusOfDot(dots);
  uint64_t boundary = dots;
  do {
    const uint64_t in_line = boundary % kDotsPerLine;
    boundary += in_line < kVisibleDots ? kVisibleDots - in_line : kDotsPerLine - in_line;
  } while (StatusOfDot(boundary) == status);
  return boundary;
}

}  // namespace

VgaState& Vga() {
  if (!vga) vga = &Named<VgaState>("vga");
  return *vga;
}

FramePosition FrameAt(uint64_t ticks) {
  uint64_t dots = DotsAt(ticks);
  uint64_t lines = dots / kDotsPerLine;
  return FramePosition{lines / kLinesPerFrame, lines % kLinesPerFrame, dots % kDotsPerLine};
}

void WatchPolledBits(uint16_t port, uint8_t mask) {
  if (port == kInputStatus1) watched_status_bits = mask;
}

uint8_t InputStatusAt(uint64_t ticks) {
  return StatusOfDot(DotsAt(ticks));
}

uint64_t RetraceStart(uint64_t frame) {
  unsigned __int128 dots =
      (unsigned __int128)(frame * kLinesPerFrame + kRetraceFirstLine) * kDotsPerLine;
  return uint64_t((dots * kPitHz + kDotClockHz - 1) / kDotClockHz);
}

uint64_t NextStatusChange(uint64_t ticks) {
  return FirstTickOfDot(NextStatusChangeDot(DotsAt(ticks)));
}

uint64_t NextStatusChange(uint64_t ticks, uint8_t mask) {
  mask &= kStatusRetrace | kStatusNotDisplaying;
  if (!mask) return UINT64_MAX;
  if (mask == kStatusRetrace) {
    // The retrace bit changes only where lines 412 and 414 of a frame begin.
    constexpr uint64_t kFrameDots = kLinesPerFrame * kDotsPerLine;
    constexpr uint64_t kRetraceFrom = kRetraceFirstLine * kDotsPerLine;
    constexpr uint64_t kRetraceTo = (kRetraceFirstLine + kRetraceLines) * kDotsPerLine;
    const uint64_t dots = DotsAt(ticks);
    const uint64_t frame_start = dots - dots % kFrameDots;
    const uint64_t in_frame = dots % kFrameDots;
    const uint64_t next = in_frame < kRetraceFrom ? kRetraceFrom
                          : in_frame < kRetraceTo ? kRetraceTo
                                                  : kFrameDots + kRetraceFrom;
    return FirstTickOfDot(frame_start + next);
  }
  const uint8_t at = InputStatusAt(ticks) & mask;
  uint64_t next = NextStatusChange(ticks);
  while ((InputStatusAt(next) & mask) == at) next = NextStatusChange(next);
  return next;
}

void StandardPalette(uint8_t mode, uint8_t (&levels)[256][3]) {
  if (mode == 0x13) {
    Mode13Palette(levels);
    return;
  }
  // Text modes load the 64-colour EGA set; the rest of the DAC is left black.
  for (int i = 0; i < 256; ++i) {
    if (i < 64) {
      EgaColour(uint8_t(i), levels[i]);
    } else {
      levels[i][0] = levels[i][1] = levels[i][2] = 0;
    }
  }
}

Rgb DacColour(const VgaState& v, uint8_t index) {
  const uint8_t* e = v.dac[index & v.pel_mask];
  return Rgb{Level8(e[0]), Level8(e[1]), Level8(e[2])};
}

void SetVgaMode(uint8_t mode, bool keep_memory) {
  VgaState& v = Vga();
  v.mode = mode;
  StandardPalette(mode, v.dac);
  v.pel_mask = 0xFF;
  memcpy(v.attribute_palette, mode == 0x13 ? kIdentityAttributePalette : kDefaultColours, 16);
  bool graphics = mode == 0x13;
  if (!keep_memory) {
    if (graphics) {
      memset(Memory() + kGraphicsMemory, 0, 0x10000);
    } else {
      uint32_t base = TextMemoryStart(mode);
      for (uint32_t i = 0; i < 0x8000; i += 2) SetMemWord(base + i, 0x0720);
    }
  }
  // The BIOS data area describes the new mode, cursor home on every page.
  SetMemByte(kBdaVideoMode, mode);
  SetMemWord(kBdaColumns, graphics ? 40 : 80);
  SetMemWord(0x44C, graphics ? 0 : 0x1000);  // page size
  SetMemWord(0x44E, 0);                      // page start
  for (uint32_t i = 0; i < 16; ++i) SetMemByte(kBdaCursorPosition + i, 0);
  SetMemByte(0x462, 0);  // active page
  SetMemByte(kBdaRows, 24);
  SetMemWord(0x485, graphics ? 8 : 16);  // character height
}

void BootVga() {
  VgaState& v = Vga();
  memset(&v, 0, sizeof v);
  v.display_combination = 0x08;
  SetVgaMode(3, false);
}

PortDevice DacPortDevice() {
  return PortDevice{DacIn, DacOut};
}

void AttachVga(bool booting) {
  vga = nullptr;
  last_read = LastStatusRead{};
  watched_status_bits = 0;
  if (booting) BootVga();
  ClaimPorts(kDacPelMask, kDacData, DacPortDevice());
  ClaimPorts(kInputStatus1, kInputStatus1, PortDevice{StatusIn, StatusOut});
}

}  // namespace machine
