#include "screen/display.h"

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/far_memory.h"
#include "platform/ports.h"

namespace screen {

bool VgaPresent = false;
uint16_t ScreenColumns = 80;
uint16_t ScreenRows = 25;
uint16_t StartMode = 3;
bool ColorText = true;
platform::FarPtr TextVideo = platform::MakeFar(0xB800, 0);

namespace {

constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint8_t kMonochromeMode = 7;

// A display whose status register never changes would hold the wait for ever. The wait gives up
// once the BIOS clock has moved on by kMaxBiosTicks (110 to 165 ms, some seven frames), or after
// kMaxStatusReads reads for when the clock stands still (interrupts off). Both count machine
// time, so the bound is the same on every run.
constexpr uint16_t kMaxBiosTicks = 3;
constexpr uint32_t kMaxStatusReads = 1u << 21;
constexpr uint32_t kReadsPerClockLook = 256;
constexpr platform::FarPtr kBiosTickCount = platform::MakeFar(0x40, 0x6C);

struct RetraceWait {
  uint16_t start_tick = platform::PeekWord(kBiosTickCount);
  uint32_t reads = 0;

  bool GivenUp() {
    ++reads;
    if (reads >= kMaxStatusReads) return true;
    if (reads % kReadsPerClockLook) return false;
    return static_cast<uint16_t>(platform::PeekWord(kBiosTickCount) - start_tick) >= kMaxBiosTicks;
  }
};

void WaitForRetraceStart() {
  RetraceWait wait;
  while (platform::In8(kInputStatus1) & kVerticalRetrace)
    if (wait.GivenUp()) return;
  while (!(platform::In8(kInputStatus1) & kVerticalRetrace))
    if (wait.GivenUp()) return;
}

}  // namespace

// The reads wait for the retrace bit alone: the platform may pass the wait's time at once.
void WaitRetrace() {
  platform::WatchPortBits(kInputStatus1, kVerticalRetrace);
  WaitForRetraceStart();
  platform::WatchPortBits(kInputStatus1, 0);
}

bool DetectVga() {
  uint8_t active_display = platform::BiosDisplayCombination();
  return active_display >= 7 && active_display <= 12;
}

void SetVideoMode(uint8_t mode) { platform::BiosSetVideoMode(mode); }

void UpdateScreenSize() {
  ScreenColumns = static_cast<uint16_t>(platform::WindowRight() + 1);
  ScreenRows = static_cast<uint16_t>(platform::WindowBottom() + 1);
}

void InitTextScreen() {
  StartMode = platform::ConsoleStartMode();
  ColorText = platform::BiosGetVideoMode() != kMonochromeMode;
  TextVideo = ColorText ? platform::MakeFar(0xB800, 0) : platform::MakeFar(0xB000, 0);
  UpdateScreenSize();
}

void StartVgaTest() { VgaPresent = DetectVga(); }

}  // namespace screen
