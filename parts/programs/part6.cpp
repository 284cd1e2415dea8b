// The sixth part of the demonstration: the scroller, then the end text, which stays on the text
// screen when the demonstration is over (the launcher leaves the cursor on the row below it).
#include "parts/common/part_runner.h"
#include "parts/effects/effects.h"
#include "platform/console.h"

namespace {

struct EndLine {
  uint8_t row;
  uint8_t column;  // 0: centred
  uint8_t colour;
  const char* text;
};

constexpr uint8_t kScreenColumns = 80;
constexpr uint8_t kLightGrey = 7;
// The credits share one left edge, that of their longest line centred.
constexpr uint8_t kCreditsColumn = 9;
constexpr EndLine kEndText[] = {
    {5, 0, 15, "r u a - t e m"},
    {7, 0, kLightGrey, "a demonstration for PCs with a Gravis UltraSound"},
    {10, kCreditsColumn, 11, "music     rua-tem.mod, written by our own soundtrack generator"},
    {11, kCreditsColumn, 11, "player    a MOD player on the 1 kHz timer interrupt"},
    {12, kCreditsColumn, 11, "parts     plasma, starfield, tunnel, fire, rotozoomer, scroller"},
    {15, 0, 14, "Thanks for watching."},
};

void ShowEndText() {
  platform::ConsoleStart();
  for (const EndLine& line : kEndText) {
    platform::Str text = line.text;
    platform::TextColor(line.colour);
    uint8_t column = line.column ? line.column : uint8_t((kScreenColumns - text.Length()) / 2 + 1);
    platform::GotoXY(column, line.row);
    platform::ConsoleWrite(text);
  }
  platform::TextColor(kLightGrey);
}

}  // namespace

void ProgramMain() {
  parts::RunPart(6, parts::kScroller);
  ShowEndText();
}
