#include "parts/common/part_runner.h"

#include "launcher/handshake.h"
#include "parts/common/cue_trace.h"
#include "platform/bios.h"
#include "platform/far_memory.h"
#include "platform/interrupts.h"
#include "screen/display.h"
#include "screen/mode13.h"
#include "screen/palette.h"

namespace parts {

namespace {

constexpr uint8_t kMode13 = 0x13;
constexpr uint8_t kTextMode = 3;
constexpr uint16_t kVideoSegment = 0xA000;
constexpr platform::FarPtr kBiosTickCount = platform::MakeFar(0x0040, 0x006C);
constexpr uint8_t kEscape = 27;

// The frame goes out in bands: a program of the real-mode build has one 64 KiB segment for code,
// data and stack, no room for a whole frame.
constexpr int16_t kBandRows = 20;
uint8_t band[kBandRows * kScreenWidth];
Colours colours;

uint16_t ReadTicks() {
  return platform::PeekWord(kBiosTickCount);
}

// Order and row come from the same interrupt only when no interrupt falls between the two loads.
void ReadRecord(SongPoint& song, int16_t& cue) {
  platform::DisableInterrupts();
  song.order = int16_t(platform::PeekWord(launcher::SyncField(launcher::kSyncOrder)));
  song.row = int16_t(platform::PeekWord(launcher::SyncField(launcher::kSyncRow)));
  cue = int16_t(platform::PeekWord(launcher::SyncField(launcher::kSyncCue)));
  platform::EnableInterrupts();
  TraceRecord(song.order, song.row, cue);
}

// On its own, for development, a part also ends at the Escape key; under the launcher keys are not
// the part's business.
bool EscapePressed() {
  if (launcher::Launched || !platform::BiosKeyWaiting()) return false;
  return uint8_t(platform::BiosReadKey()) == kEscape;
}

void ShowFrame(const Effect& effect) {
  screen::WaitRetrace();
  screen::SetPalette(colours.level, 0, 255);
  for (int16_t first = 0; first < kScreenHeight; first = int16_t(first + kBandRows)) {
    effect.draw(band, first, kBandRows);
    platform::CopyToFar(platform::MakeFar(kVideoSegment, uint16_t(first * kScreenWidth)), band,
                        uint16_t(kBandRows * kScreenWidth));
  }
}

}  // namespace

void RunPart(int number, const Effect& effect) {
  launcher::StartHandshake();
  screen::StartMode13();
  bool record_usable = launcher::Launched && launcher::SyncPtr != 0;

  screen::SetVideoMode(kMode13);
  screen::FillPalette(0);  // black until the first frame has its colours
  effect.start();

  SongPoint song{0, 0};
  int16_t cue = launcher::kCueNone;
  StartCueTrace(number);
  if (record_usable) ReadRecord(song, cue);
  SyncState sync;
  StartSync(sync, kPartSpans[number - 1], record_usable, song, cue);

  FrameTimer timer;
  StartFrameTimer(timer, ReadTicks());
  for (uint32_t frame = 0;; ++frame) {
    SyncReading reading{};
    if (record_usable) ReadRecord(reading.song, reading.cue);
    reading.ticks_passed = TicksOfFrame(timer, ReadTicks());

    SyncStep step = AdvanceSync(sync, reading);
    if (step.ended || EscapePressed()) break;
    if (step.cue != launcher::kCueNone) effect.cue(step.cue);
    effect.step(Moment{frame, step.position, step.new_row, sync.source == ClockSource::kOwn},
                colours);
    ShowFrame(effect);
  }
  EndCueTrace();
  screen::SetVideoMode(kTextMode);
}

}  // namespace parts
