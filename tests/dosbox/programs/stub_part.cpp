// STUBPART: a stand-in part program for the launcher's checks in DOSBox. Copied as N.EXE (1..6) it
// waits, like the real part N, until the song position in the SyncRecord reaches the end of its
// stretch (or the song has not moved for a second: no music; or it went back to an earlier
// position: a song shorter than the demo's), then ends; or, with the real part
// beside it as REALN.EXE, runs that with the same command line and waits for it instead. Appends
// one line to PARTS.TXT in the current directory: its own path, whether it was launched, the
// SyncRecord pointer as received, Order, Row and Cue from the record at its start and at its end,
// and the conventional memory: the block of the program that started it (the launcher), its own
// block and the largest block still free beside it. With a file STACKS.TXT in the current directory
// (four hexadecimal offsets: the launcher's main stack bottom and top, its interrupt stack bottom
// and top) it also measures how much of each of the launcher's stacks has been used so far, against
// the pattern its start-up filled them with. Last on the line, the BIOS clock's count at its start
// and at its end (low words), so that a run can tell how fast the song went.
#include "launcher/handshake.h"
#include "platform/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/far_memory.h"
#include "platform/runtime.h"
#include "tests/dosbox/tools/dos_write.h"
#include "util/conversions.h"
#include "util/dos_path.h"

namespace {

using platform::Str;

struct Boundary {
  int16_t order, row;
};
// The ends of the six parts' stretches: the positions of the cue table's 30 and 1 cues.
constexpr Boundary kEnds[6] = {{1, 48}, {2, 32}, {11, 1}, {11, 32}, {15, 1}, {23, 1}};

int16_t Field(uint16_t field) {
  return int16_t(platform::PeekWord(launcher::SyncField(field)));
}

uint16_t BiosTicks() {
  return platform::PeekWord(platform::MakeFar(0x40, 0x6C));
}

Str Record() {
  Str text;
  static const uint16_t kFields[] = {launcher::kSyncOrder, launcher::kSyncRow, launcher::kSyncCue};
  for (uint16_t field : kFields) {
    text.Append(' ');
    text.Append(util::IntToStr(Field(field)));
  }
  return text;
}

void WaitForEnd(int part) {
  const Boundary end = kEnds[part - 1];
  uint16_t start = BiosTicks(), still_since = BiosTicks();
  int16_t last_order = Field(launcher::kSyncOrder), last_row = Field(launcher::kSyncRow);
  for (;;) {
    int16_t order = Field(launcher::kSyncOrder), row = Field(launcher::kSyncRow);
    if (order > end.order || (order == end.order && row >= end.row)) return;
    if (order < last_order) return;  // the song went back: a song shorter than the demo's
    if (order != last_order || row != last_row) {
      last_order = order;
      last_row = row;
      still_since = BiosTicks();
    }
    if (uint16_t(BiosTicks() - still_since) > 18) return;  // the song stands: no music
    if (uint16_t(BiosTicks() - start) > 18 * 60) return;   // a minute at most
  }
}

// Bytes used of a stack in segment `segment` from `bottom` to `top`: up to the lowest byte that no
// longer holds the start-up pattern.
int32_t StackUsed(uint16_t segment, uint16_t bottom, uint16_t top) {
  uint16_t at = bottom;
  while (at < top && platform::PeekByte(platform::MakeFar(segment, at)) == 0xA5) ++at;
  return top - at;
}

Str LauncherStacks(uint16_t launcher_segment) {
  uint16_t handle = 0;
  if (platform::DosOpen("STACKS.TXT", 0, handle) != 0) return Str("");
  char text[64] = {};
  uint16_t done = 0;
  platform::DosReadNear(handle, text, sizeof text - 1, done);
  platform::DosClose(handle);
  uint16_t offsets[4] = {};
  int n = 0;
  for (int i = 0; i < done && n < 4; ++i) {
    Str word;
    while (i < done && text[i] > ' ') word.Append(text[i++]);
    if (!word.Empty()) offsets[n++] = uint16_t(util::HexToInt(word));
  }
  if (n < 4) return Str("");
  Str result = " stacks ";
  result.Append(util::IntToStr(StackUsed(launcher_segment, offsets[0], offsets[1])));
  result.Append(' ');
  result.Append(util::IntToStr(StackUsed(launcher_segment, offsets[2], offsets[3])));
  return result;
}

}  // namespace

void ProgramMain() {
  uint16_t started = BiosTicks();
  launcher::StartHandshake();
  Str self = platform::ParamStr(0);
  Str line = self;
  line.Append(launcher::Launched ? " launched " : " alone ");
  line.Append(util::IntToStr(int32_t(launcher::SyncPtr)));
  if (launcher::SyncPtr) {
    line.Append(Record());
    Str name = util::ExtractName(self);
    if (name.Length() == 1 && name[0] >= '1' && name[0] <= '6') {
      Str real = Str("REAL") + name + ".EXE";
      uint16_t handle = 0;
      if (platform::DosOpen(real.CStr(), 0, handle) == 0) {
        // The real part N is there: it runs with the same command line, and its end is recorded.
        platform::DosClose(handle);
        platform::Exec(real, platform::ParamStr(1) + " " + platform::ParamStr(2));
      } else {
        WaitForEnd(name[0] - '0');
      }
      line.Append(" ->");
      line.Append(Record());
    }
  }
  uint16_t parent = platform::PeekWord(platform::MakeFar(platform::dos::OwnSegment(), 0x16));
  uint16_t parent_block = platform::PeekWord(platform::MakeFar(uint16_t(parent - 1), 3));
  uint16_t own =
      platform::PeekWord(platform::MakeFar(uint16_t(platform::dos::OwnSegment() - 1), 3));
  uint16_t largest = 0;
  platform::DosAllocate(0xFFFF, largest);
  line.Append(" memory ");
  line.Append(util::IntToStr(int32_t(parent_block) * 16));
  line.Append(' ');
  line.Append(util::IntToStr(int32_t(own) * 16));
  line.Append(' ');
  line.Append(util::IntToStr(int32_t(largest) * 16));
  line.Append(LauncherStacks(parent));
  line.Append(" ticks ");
  line.Append(util::IntToStr(started));
  line.Append(' ');
  line.Append(util::IntToStr(BiosTicks()));
  uint16_t file = dos_tools::AppendFile("PARTS.TXT");
  dos_tools::WriteLine(file, line);
  dos_tools::CloseFile(file);
}
