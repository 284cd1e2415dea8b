// DOSTEST: checks of the dos build that run inside DOS (DOSBox in the tests), linked with the same
// system code as the launcher. Writes DOSTEST.TXT in the current directory: a line per failed
// check ("FAIL ..."), measurements ("INFO ..."), and "N passed, N failed" last.
//
// It also runs copies of itself as child programs, with a first argument that names the role:
//   CCWBTFMJJPI <ptr>  the part side of the handshake: reports what it received into the record;
//   EXIT <ptr>         ends with exit procedures and a timer handler still installed;
//   BREAK <ptr>        ends through a Ctrl-C while a timer handler is installed;
//   SPIN <ptr>         waits for BIOS clock ticks, so that the parent's timer handler runs in it;
//   FATAL <ptr>        ends through a refused AllocMem and the fatal error screen, reporting the
//                      stack that path used.
#include "launcher/file_lookup.h"
#include "launcher/handshake.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/far_memory.h"
#include "platform/interrupts.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "tests/dos/tools/dos_write.h"
#include "util/conversions.h"
#include "util/dos_memory.h"
#if __has_include("player/gf1/card.h")
#include "player/gf1/card.h"
#include "util/dos_path.h"
#define HAVE_CARD_LAYER 1
#endif

using platform::FarPtr;
using platform::MakeFar;
using platform::Str;

extern "C" {
void test_abort_handler();
uint8_t TestInvokeInt24(uint8_t ah);
void TestInvokeInt23();
void test_resident_handler();
extern FarPtr test_resident_next;
extern uint16_t test_resident_segment;
extern volatile uint16_t test_resident_counter, test_resident_switches, test_resident_damaged;
}

namespace {

uint16_t log_file = 0;
int passed = 0, failed = 0;

void Check(bool ok, const Str& what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    dos_tools::WriteLine(log_file, Str("FAIL ") + what);
  }
}

void CheckEqual(int32_t actual, int32_t expected, const Str& what) {
  Check(actual == expected,
        what + " = " + util::IntToStr(actual) + ", expected " + util::IntToStr(expected));
}

void CheckText(const Str& actual, const Str& expected, const Str& what) {
  Check(actual == expected, what + " = \"" + actual + "\", expected \"" + expected + "\"");
}

void Info(const Str& text) {
  dos_tools::WriteLine(log_file, Str("INFO ") + text);
}

constexpr FarPtr kBiosTicks = MakeFar(0x40, 0x6C);

uint16_t BiosTicks() {
  return platform::PeekWord(kBiosTicks);
}

void WaitTicks(uint16_t ticks) {
  uint16_t start = BiosTicks();
  while (uint16_t(BiosTicks() - start) < ticks) {
  }
}

// The exit code of the last child (DOS 4Dh).
uint8_t ChildExitCode() {
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x4D00;
  platform::dos::Call(0x21, r);
  return uint8_t(r.eax);
}

// Runs this program again with a command tail; the child reports through the far block `record`.
void RunChild(const Str& tail) {
  platform::Exec(platform::ParamStr(0), tail);
}

Str PointerText(FarPtr p) {
  return util::IntToStr(int32_t(p));
}

// ---------------------------------------------------------------------------------------------
// Conversions and path splitting: the system code compiled for real mode.

void CheckConversions() {
  struct HexCase {
    const char* text;
    int32_t value;
  };
  static const HexCase kHex[] = {{"2", 2},   {"1F", 31}, {"ff", 255},      {"G", -1},
                                 {"1G", 15}, {"", 0},    {"FFFFFFFF", -1}, {"100000000", 0}};
  for (const HexCase& c : kHex)
    CheckEqual(util::HexToInt(c.text), c.value, Str("HexToInt ") + c.text);

  struct DecimalCase {
    const char* text;
    int32_t value;
  };
  static const DecimalCase kDecimal[] = {{"536870912", 536870912},
                                         {"-1879048192", -1879048192},
                                         {"  42", 42},
                                         {"$1F", 31},
                                         {"", 0},
                                         {"42 ", 0},
                                         {"abc", 0},
                                         {"2147483648", 0}};
  for (const DecimalCase& c : kDecimal)
    CheckEqual(util::StrToInt(c.text), c.value, Str("StrToInt ") + c.text);

  CheckText(util::IntToStr(-1), "-1", "IntToStr -1");
  CheckText(util::IntToStr(536870912), "536870912", "IntToStr 536870912");
  CheckText(util::IntToStr(-2147483647 - 1), "-2147483648", "IntToStr min");
  CheckText(util::Int2Hex(0), "0", "Int2Hex 0");
  CheckText(util::Int2Hex(4096), "1000", "Int2Hex 4096");
  CheckText(util::Int2Hex(2147483647), "7FFFFFFF", "Int2Hex max");
  CheckText(util::UpperCase("a\x84\x86\x94z\x82\x81"), "A\x8E\x8F\x99Z\x82\x81", "UpperCase cp437");
}

void CheckPathSplitting() {
  struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  static const SplitCase kCases[] = {{"C:\\demo\\launch.exe", "C:\\DEMO\\", "LAUNCH", ".EXE"},
                                     {"AllocMem", "", "ALLOCMEM", ""},
                                     {"A:x", "A:", "X", ""},
                                     {"archive.tar.gz", "", "ARCHIVE", ".TAR"},
                                     {"longfilename.txt", "", "LONGFILE", ".TXT"}};
  for (const SplitCase& c : kCases) {
    CheckText(util::ExtractDir(c.path), c.dir, Str("ExtractDir ") + c.path);
    CheckText(util::ExtractName(c.path), c.name, Str("ExtractName ") + c.path);
    CheckText(util::ExtractExt(c.path), c.ext, Str("ExtractExt ") + c.path);
  }
}

// ---------------------------------------------------------------------------------------------
// DOS memory and far memory.

void CheckMemory() {
  FarPtr block = util::AllocMem(6);
  CheckEqual(platform::FarOffset(block), 0, "AllocMem offset");
  // The block's memory control block, one paragraph below it, says 1 paragraph and us as owner.
  FarPtr mcb = MakeFar(uint16_t(platform::FarSegment(block) - 1), 0);
  CheckEqual(platform::PeekWord(platform::FarAdvance(mcb, 3)), 1, "AllocMem(6) paragraphs");
  CheckEqual(platform::PeekWord(platform::FarAdvance(mcb, 1)), platform::dos::OwnSegment(),
             "AllocMem owner");

  platform::PokeWord(block, 0x1234);
  platform::PokeByte(platform::FarAdvance(block, 2), 0x56);
  CheckEqual(platform::PeekWord(block), 0x1234, "PokeWord/PeekWord");
  CheckEqual(platform::PeekByte(platform::FarAdvance(block, 1)), 0x12, "word is little-endian");
  CheckEqual(platform::PeekByte(platform::FarAdvance(block, 2)), 0x56, "PokeByte/PeekByte");
  CheckEqual(platform::DosRelease(platform::FarSegment(block)), 0, "DosRelease");

  // A refused request: error 8 and the largest block there is; that one can then be had.
  uint16_t largest = 0;
  CheckEqual(platform::DosAllocate(0xFFFF, largest), platform::kDosNotEnoughMemory,
             "DosAllocate(FFFFh)");
  Info(Str("largest free block after start-up: ") + util::IntToStr(int32_t(largest) * 16) +
       " bytes");
  Check(largest > 0x1000, "more than 64 KiB free beside this program");
  uint16_t big = 0;
  CheckEqual(platform::DosAllocate(largest, big), 0, "DosAllocate(largest)");
  // Far blocks beyond 64 KiB of the segment: fill, copy in, copy out.
  FarPtr far = MakeFar(big, 0);
  platform::FillFar(far, 0x3C, 40000);
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(i * 7);
  FarPtr far_end = platform::FarAdvance(far, 70000);
  platform::CopyToFar(far_end, bytes, 16);
  uint8_t back[16] = {};
  platform::CopyFromFar(back, far_end, 16);
  bool same = true;
  for (int i = 0; i < 16; ++i) same = same && back[i] == bytes[i];
  Check(same, "CopyToFar/CopyFromFar 70000 bytes into a block");
  CheckEqual(platform::PeekByte(platform::FarAdvance(far, 39999)), 0x3C, "FillFar last byte");
  CheckEqual(platform::PeekByte(platform::FarAdvance(far, 40000)) == 0x3C ? 1 : 0, 0,
             "FillFar stops");
  uint16_t more = 0;
  CheckEqual(platform::DosResize(big, 0x100, more), 0, "DosResize smaller");
  CheckEqual(platform::DosResize(big, 0xFFFF, more), platform::kDosNotEnoughMemory,
             "DosResize too large");
  CheckEqual(platform::DosRelease(big), 0, "DosRelease big");
  CheckEqual(platform::DosRelease(uint16_t(big + 1)), platform::kDosBadBlock,
             "DosRelease of no block");

  // What DOS keeps for this program: its own block (the MCB below the PSP).
  uint16_t own = platform::PeekWord(MakeFar(uint16_t(platform::dos::OwnSegment() - 1), 3));
  Info(Str("own memory block: ") + util::IntToStr(int32_t(own) * 16) + " bytes");
}

// ---------------------------------------------------------------------------------------------
// Files and the file layer.

void CheckFiles() {
  uint16_t handle = 0;
  platform::FileOpen("NOSUCH.FIL", platform::kFileModeReadWrite, handle);
  CheckEqual(platform::TakeIoResult(), platform::kDosFileNotFound, "FileOpen of a missing file");
  CheckEqual(platform::TakeIoResult(), 0, "reading the I/O result clears it");
  handle = 77;
  platform::FileOpen("NOSUCH.FIL", platform::kFileModeReadWrite, handle);
  platform::FileOpen("DOSTEST.EXE", platform::kFileModeReadWrite, handle);
  CheckEqual(handle, 77, "a pending I/O result holds off the next open");
  CheckEqual(platform::TakeIoResult(), platform::kDosFileNotFound, "the first error is kept");
  platform::FileOpen("", platform::kFileModeReadWrite, handle);
  CheckEqual(platform::TakeIoResult(), 0, "FileOpen of the empty name");
  CheckEqual(handle, 0, "the empty name is standard input");
  platform::FileClose(handle);

  Check(launcher::FileExists("DOSTEST.EXE"), "FileExists DOSTEST.EXE");
  Check(!launcher::FileExists("NOSUCH.FIL"), "FileExists of a missing file");
  Check(!launcher::FileExists(""), "FileExists of the empty name");
  CheckEqual(platform::TakeIoResult(), 0, "FileExists leaves no I/O result");

  CheckEqual(platform::DosOpen("DOSTEST.EXE", 0, handle), 0, "DosOpen");
  uint8_t head[2] = {};
  uint16_t done = 0;
  CheckEqual(platform::DosReadNear(handle, head, 2, done), 0, "DosReadNear");
  CheckEqual(done, 2, "DosReadNear count");
  Check(head[0] == 'M' && head[1] == 'Z', "the executable starts with MZ");
  uint32_t size = 0, position = 0;
  CheckEqual(platform::DosSeek(handle, 0, 2, size), 0, "DosSeek to the end");
  // The header's page count and last-page bytes give the file size.
  uint8_t header[6] = {};
  platform::DosSeek(handle, 0, 0, position);
  platform::DosReadNear(handle, header, 6, done);
  uint32_t pages = header[4] | header[5] << 8, last = header[2] | header[3] << 8;
  CheckEqual(int32_t(size), int32_t((pages - 1) * 512 + (last ? last : 512)),
             "file size from the header");
  CheckEqual(platform::DosSeek(handle, -4, 2, position), 0, "DosSeek back from the end");
  CheckEqual(int32_t(position), int32_t(size - 4), "DosSeek position");
  FarPtr block = util::AllocMem(16);
  CheckEqual(platform::DosRead(handle, block, 16, done), 0, "DosRead into a far block");
  CheckEqual(done, 4, "DosRead stops at the end of the file");
  CheckEqual(platform::DosClose(handle), 0, "DosClose");
  CheckEqual(platform::DosClose(handle), 6, "DosClose twice: invalid handle");
  platform::DosRelease(platform::FarSegment(block));
}

// ---------------------------------------------------------------------------------------------
// Arguments, environment, random numbers.

void CheckRuntime() {
  Str self = platform::ParamStr(0);
  CheckText(util::ExtractName(self) + util::ExtractExt(self), "DOSTEST.EXE",
            "ParamStr(0) names this program");
  Check(self[1] == ':' && self[2] == '\\', Str("ParamStr(0) is a full path: ") + self);
  // The batch file runs "DOSTEST ALL  two" with a tab before the last word.
  CheckEqual(platform::ParamCount(), 3, "ParamCount");
  CheckText(platform::ParamStr(2), "two", "ParamStr(2)");
  CheckText(platform::ParamStr(3), "three", "ParamStr(3) after a tab");
  CheckText(platform::ParamStr(4), "", "ParamStr past the end");
  CheckText(platform::GetEnv("ULTRASND"), "220,3,3,5,5", "GetEnv ULTRASND");
  CheckText(platform::GetEnv("ULTRA"), "", "GetEnv of a prefix");
  CheckText(platform::GetEnv("NOSUCHVAR"), "", "GetEnv of a missing name");

  platform::Randomize();
  bool seen[10] = {};
  bool in_range = true;
  for (int i = 0; i < 1000; ++i) {
    uint16_t r = platform::Random(10);
    in_range = in_range && r < 10;
    if (r < 10) seen[r] = true;
  }
  bool all = true;
  for (bool s : seen) all = all && s;
  Check(in_range && all, "Random(10) gives 0..9, each of them");
}

// ---------------------------------------------------------------------------------------------
// Console and BIOS.

uint16_t ScreenWord(int column, int row) {
  return platform::PeekWord(MakeFar(0xB800, uint16_t((row * 80 + column) * 2)));
}
uint8_t CursorColumn() {
  return platform::PeekByte(MakeFar(0x40, 0x50));
}
uint8_t CursorRow() {
  return platform::PeekByte(MakeFar(0x40, 0x51));
}

void CheckConsole() {
  CheckEqual(platform::BiosGetVideoMode(), 3, "video mode at start");
  uint8_t display = platform::BiosDisplayCombination();
  Check(display >= 7 && display <= 12,
        Str("display combination is VGA: ") + util::IntToStr(display));

  platform::ConsoleStart();
  CheckEqual(platform::ConsoleStartMode(), 3, "ConsoleStartMode");
  CheckEqual(platform::WindowRight(), 79, "WindowRight");
  CheckEqual(platform::WindowBottom(), 24, "WindowBottom");
  platform::TextColor(14);
  platform::TextBackground(1);
  platform::ClearScreen();
  CheckEqual(ScreenWord(40, 12), 0x1E20, "ClearScreen fills with the colours");
  platform::GotoXY(3, 2);
  platform::ConsoleWrite("AB");
  CheckEqual(ScreenWord(2, 1), 0x1E41, "text at GotoXY(3,2)");
  CheckEqual(ScreenWord(3, 1), 0x1E42, "second character");
  Check(CursorColumn() == 4 && CursorRow() == 1, "the cursor follows the text");
  platform::TextColor(4 + 128);
  platform::GotoXY(80, 3);
  platform::ConsoleWrite("XY");
  CheckEqual(ScreenWord(79, 2), 0x9458, "last column, blinking red on blue");
  CheckEqual(ScreenWord(0, 3), 0x9459, "wraps to the next line");
  platform::GotoXY(1, 25);
  platform::ConsoleWrite("bottom");
  platform::ConsoleWriteLine();
  CheckEqual(ScreenWord(0, 23), 0x9462, "a line end on the last row scrolls");
  CheckEqual(ScreenWord(0, 24), 0x9420, "the new last row is blank, in the current colours");
  Check(CursorColumn() == 0 && CursorRow() == 24, "line end: cursor at the start of the last row");
  CheckEqual(ScreenWord(79, 1), 0x9458, "scrolled with the rest");
  platform::GotoXY(0, 1);  // out of the window: ignored
  Check(CursorColumn() == 0 && CursorRow() == 24, "GotoXY outside the window is ignored");
  // A bare line feed moves down in the same column; a colour above 15 blinks.
  platform::GotoXY(5, 10);
  platform::TextColor(0x13);
  platform::TextBackground(2);
  platform::ConsoleWrite("a\nb");
  CheckEqual(ScreenWord(4, 9), 0xA361, "TextColor(13h): cyan blinking, on green");
  CheckEqual(ScreenWord(5, 10), 0xA362, "a bare line feed keeps the column");
  Check(CursorColumn() == 6 && CursorRow() == 10, "the cursor after the line feed");
  platform::TextColor(7);
  platform::TextBackground(0);
  platform::ClearScreen();

  platform::BiosSetVideoMode(0x13);
  CheckEqual(platform::BiosGetVideoMode(), 0x13, "mode 13h");
  platform::PokeByte(MakeFar(0xA000, 320 * 100 + 160), 15);
  CheckEqual(platform::PeekByte(MakeFar(0xA000, 320 * 100 + 160)), 15, "mode 13h pixel");
  platform::BiosSetVideoMode(3);
  CheckEqual(platform::BiosGetVideoMode(), 3, "back to mode 3");
}

void StuffKey(uint8_t character, uint8_t scan) {
  platform::dos::DosRegs r = platform::dos::NewRegs();
  r.eax = 0x0500;
  r.ecx = uint32_t(scan) << 8 | character;
  platform::dos::Call(0x16, r);
}

void CheckKeyboard() {
  while (platform::KeyPressed()) platform::ReadChar();
  Check(!platform::BiosKeyWaiting(), "no key waiting");
  StuffKey('q', 0x10);
  Check(platform::BiosKeyWaiting(), "a stuffed key is waiting");
  CheckEqual(platform::BiosReadKey(), 0x1071, "BiosReadKey: scan code and character");
  StuffKey(0, 59);  // F1
  Check(platform::KeyPressed(), "KeyPressed");
  CheckEqual(platform::ReadChar(), 0, "extended key: 0 first");
  Check(platform::KeyPressed(), "the scan code is still waiting");
  CheckEqual(platform::ReadChar(), 59, "then its scan code");
  Check(!platform::KeyPressed(), "nothing left");
}

// ---------------------------------------------------------------------------------------------
// Interrupts.

volatile uint16_t body_a_runs = 0, body_b_runs = 0;
FarPtr handler_b = 0;

FarPtr BodyA() {
  body_a_runs = uint16_t(body_a_runs + 1);
  return handler_b;  // chains by far jump
}
FarPtr BodyB() {
  body_b_runs = uint16_t(body_b_runs + 1);
  return platform::kReturnFromInterrupt;
}

uint16_t FlagsNow() {
  uint16_t flags;
  asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
  return flags;
}

// A relay and a player as the launcher has them: the relay enters the player as an interrupt; the
// player acknowledges, enables interrupts, counts and every 55th time goes on to the BIOS clock.
FarPtr saved_relay_vector = 0, saved_player_vector = 0;
volatile uint32_t relay_runs = 0, player_runs = 0, child_runs = 0;
volatile uint16_t player_countdown = 55;
volatile bool in_child = false;

FarPtr RelayBody() {
  relay_runs = relay_runs + 1;
  if (in_child) child_runs = child_runs + 1;
  platform::CallAsInterrupt(saved_relay_vector);
  return platform::kReturnFromInterrupt;
}

FarPtr PlayerBody() {
  platform::Out8(0x20, 0x20);
  platform::EnableInterrupts();
  player_runs = player_runs + 1;
  test_resident_counter = uint16_t(test_resident_counter + 1);
  for (int i = 0; i < 200; i = i + 1)
    asm volatile("");  // some work, long enough for nesting to matter
  player_countdown = uint16_t(player_countdown - 1);
  if (player_countdown == 0) {
    player_countdown = 55;
    return saved_player_vector;
  }
  return platform::kReturnFromInterrupt;
}

void SetTimerDivisor(uint16_t divisor) {
  platform::Out8(0x43, 0x36);
  platform::Out8(0x40, uint8_t(divisor));
  platform::Out8(0x40, uint8_t(divisor >> 8));
}

void CheckInterrupts() {
  FarPtr a = platform::MakeHandler(BodyA);
  handler_b = platform::MakeHandler(BodyB);
  CheckEqual(platform::FarSegment(a), platform::dos::OwnSegment(), "a handler lies in our segment");
  Check(a != handler_b, "two bodies, two handlers");
  Check(platform::MakeHandler(BodyA) == a, "the same body, the same handler");

  FarPtr old60 = platform::GetVector(0x60);
  platform::SetVector(0x60, a);
  Check(platform::GetVector(0x60) == a, "SetVector/GetVector");
  uint16_t flags_before = FlagsNow();
  platform::CallAsInterrupt(a);
  Check(body_a_runs == 1 && body_b_runs == 1,
        "CallAsInterrupt runs the body, which chains by far jump");
  CheckEqual(FlagsNow() & 0x0200, flags_before & 0x0200, "interrupt flag as before the call");
  // The real instruction: int 60h.
  asm volatile("int $0x60" ::: "memory");
  Check(body_a_runs == 2 && body_b_runs == 2, "int 60h reaches the body");
  platform::SetVector(0x60, old60);

  // The launcher's timer chain at 1 kHz for five BIOS ticks.
  platform::DisableInterrupts();
  saved_player_vector = platform::GetVector(8);
  platform::SetVector(8, platform::MakeHandler(PlayerBody));
  SetTimerDivisor(platform::kPitDivisor1000Hz);
  saved_relay_vector = platform::GetVector(8);
  platform::SetVector(8, platform::MakeHandler(RelayBody));
  platform::EnableInterrupts();
  // DOS enables interrupts inside its calls, so the player may have run alone once or twice
  // between the two vector changes; from here on the relay enters it every time.
  platform::DisableInterrupts();
  int32_t alone = int32_t(player_runs - relay_runs);
  platform::EnableInterrupts();
  uint16_t t0 = BiosTicks();
  WaitTicks(5);
  platform::DisableInterrupts();
  uint32_t runs = player_runs, relays = relay_runs;
  platform::EnableInterrupts();
  Check(runs >= 5 * 55 - 2 && runs <= 6 * 55 + 2, Str("about 55 timer interrupts per BIOS tick: ") +
                                                      util::IntToStr(int32_t(runs)) + " in " +
                                                      util::IntToStr(BiosTicks() - t0));
  CheckEqual(int32_t(runs - relays), alone, "the relay enters the player every time");

  // While a child program runs, the handlers run on its stack: they must switch to their own.
  // While the child runs, a resident program sits behind the player that works on a stack of its
  // own with interrupts on: the interrupts that come in from its stack must go to ours below
  // everything still in use there (the relay's and the player's frames, the resident's words).
  FarPtr resident_stack = util::AllocMem(1024);
  test_resident_segment = platform::FarSegment(resident_stack);
  test_resident_next = saved_player_vector;
  platform::DisableInterrupts();
  saved_player_vector =
      MakeFar(platform::dos::OwnSegment(),
              uint16_t(platform::dos::Near(reinterpret_cast<void*>(test_resident_handler))));
  platform::EnableInterrupts();
  FarPtr record = util::AllocMem(16);
  uint16_t used_before = platform::dos::InterruptStackUsed();
  in_child = true;
  RunChild(Str("SPIN ") + PointerText(record));
  in_child = false;
  CheckEqual(platform::PendingDosError(), 0, "Exec of the SPIN child");
  Check(child_runs > 50,
        Str("the timer chain ran while the child ran: ") + util::IntToStr(int32_t(child_runs)));
  CheckEqual(platform::PeekWord(record), 0x5350, "the child ran");
  Info(Str("interrupt stack used: ") + util::IntToStr(platform::dos::InterruptStackUsed()) +
       " of " + util::IntToStr(platform::dos::InterruptStackSize()) +
       " bytes (before the child: " + util::IntToStr(used_before) + ")");
  Check(platform::dos::InterruptStackUsed() > used_before,
        "the handlers used their own stack in the child");
  platform::DisableInterrupts();
  saved_player_vector = test_resident_next;
  platform::EnableInterrupts();
  Check(test_resident_switches >= 2, Str("the resident handler ran on its own stack: ") +
                                         util::IntToStr(test_resident_switches));
  CheckEqual(test_resident_damaged, 0,
             "interrupts from a resident program's stack leave our stack's frames alone");
  platform::DosRelease(platform::FarSegment(resident_stack));

  platform::DisableInterrupts();
  platform::SetVector(8, saved_relay_vector);
  SetTimerDivisor(platform::kPitDivisorBios);
  platform::SetVector(8, saved_player_vector);
  platform::EnableInterrupts();
  uint32_t after = player_runs;
  WaitTicks(2);
  CheckEqual(int32_t(player_runs), int32_t(after), "removed handlers run no more");
  platform::DosRelease(platform::FarSegment(record));
}

void CheckCriticalErrors() {
  FarPtr saved = dos_old_int24;
  Check(platform::FarSegment(platform::GetVector(0x24)) == platform::dos::OwnSegment(),
        "our critical-error handler is on interrupt 24h");
  dos_old_int24 =
      MakeFar(platform::dos::OwnSegment(),
              uint16_t(platform::dos::Near(reinterpret_cast<void*>(test_abort_handler))));
  CheckEqual(TestInvokeInt24(0x08), 3, "Abort becomes Fail when Fail is allowed");
  CheckEqual(TestInvokeInt24(0x00), 2, "Abort stays where Fail is not allowed");
  dos_exec_depth = 1;
  CheckEqual(TestInvokeInt24(0x08), 2, "a child's Abort stays");
  dos_exec_depth = 0;
  dos_old_int24 = saved;
}

// ---------------------------------------------------------------------------------------------
// Handshake and program ends, through child programs.

void CheckChildren() {
  FarPtr record = util::AllocMem(16);
  platform::FillFar(record, 0, 16);
  // Leading blank and a tab between the words: separators are any characters 0..32.
  RunChild(Str(" CCWBTFMJJPI\t") + PointerText(record));
  CheckEqual(platform::PendingDosError(), 0, "Exec of the handshake child");
  CheckEqual(ChildExitCode(), 0, "the handshake child's exit code");
  CheckEqual(platform::PeekWord(record), 0x4B4F, "the child wrote through SyncPtr");
  CheckEqual(platform::PeekWord(platform::FarAdvance(record, 2)), 1, "Launched in the child");
  CheckEqual(platform::PeekWord(platform::FarAdvance(record, 4)), 2, "ParamCount in the child");

  platform::FillFar(record, 0, 16);
  FarPtr timer_before = platform::GetVector(8);
  RunChild(Str("EXIT ") + PointerText(record));
  CheckEqual(ChildExitCode(), 3, "Exit(3) gives errorlevel 3");
  char order[3] = {char(platform::PeekByte(record)),
                   char(platform::PeekByte(platform::FarAdvance(record, 1))), 0};
  CheckText(order, "BA", "exit procedures run in reverse order");
  Check(platform::GetVector(8) == timer_before,
        "a timer handler left installed is taken off at the end");

  platform::FillFar(record, 0, 16);
  RunChild(Str("BREAK ") + PointerText(record));
  CheckEqual(platform::PeekByte(record), 'B', "Ctrl-C ends through the exit procedures");
  Check(platform::GetVector(8) == timer_before, "Ctrl-C leaves no timer handler behind");

  platform::FillFar(record, 0, 16);
  RunChild(Str("FATAL ") + PointerText(record));
  CheckEqual(platform::PeekWord(record), 0x4146,
             "a refused AllocMem ends through the exit procedures");
  CheckEqual(ChildExitCode(), 0, "the fatal error screen ends with exit code 0");
  Info(Str("main stack used by the fatal error path: ") +
       util::IntToStr(platform::PeekWord(platform::FarAdvance(record, 2))) + " bytes");
  platform::BiosSetVideoMode(3);

  platform::Exec("NOSUCH.EXE", "");
  CheckEqual(platform::PendingDosError(), platform::kDosFileNotFound, "Exec of a missing program");
  platform::DosRelease(platform::FarSegment(record));
}

#ifdef HAVE_CARD_LAYER
// The card layer against the emulated GUS at 220h.
void CheckCard() {
  player::gf1::GusBase = 0x220;
  player::gf1::GusReset();
  static const uint8_t kPattern[8] = {0x00, 0x11, 0x7F, 0x80, 0xFF, 0x5A, 0xA5, 0x42};
  player::gf1::DramUpload(0x1000, 0, kPattern, 8, 0);
  uint8_t back[8] = {};
  player::gf1::DramDownload(0x1000, 0, back, 8);
  bool same = true;
  for (int i = 0; i < 8; ++i) same = same && back[i] == kPattern[i];
  Check(same, "card memory written and read back");
  player::gf1::DramPoke(0xFFFF, 0x0F, 0x3C);
  CheckEqual(player::gf1::DramPeek(0xFFFF, 0x0F), 0x3C, "card memory at 0FFFFFh");
  player::gf1::DramUpload(0x2000, 0, kPattern, 8, 0x80);
  CheckEqual(player::gf1::DramPeek(0x2001, 0), 0x91, "upload with the sign flipped");

  // A looping voice over 0..64 KiB at frequency control 1024: one sample per output frame, which
  // with 20 active voices come at 617400 / 20 = 30870 Hz; a BIOS tick (54.9 ms) is about 1696.
  player::gf1::SelectVoice(0);
  player::gf1::SetVoiceVolume(0);
  player::gf1::ProgramVoice(0, 0, 0xFFFF, player::gf1::kPlayLooped);
  player::gf1::SetVoiceFrequency(1024);
  WaitTicks(1);
  uint16_t p0 = player::gf1::ReadVoicePosition();
  WaitTicks(4);
  uint16_t p1 = player::gf1::ReadVoicePosition();
  uint16_t moved = uint16_t(p1 - p0);
  Info(Str("voice moved ") + util::IntToStr(moved) + " samples in 4 BIOS ticks");
  Check(moved > 4 * 1696 * 9 / 10 && moved < 4 * 1696 * 11 / 10,
        "the voice advances at its frequency's rate");
  player::gf1::StopVoice();
  player::gf1::GusReset();
}
#endif

// Child roles. Kept out of the frame of the checks, so that the stack they measure is their own.
[[gnu::noinline]] void ChildMain(const Str& role) {
  if (role == Str(launcher::kHandshakeToken)) {
    launcher::StartHandshake();
    platform::PokeWord(launcher::SyncField(2), launcher::Launched ? 1 : 0);
    platform::PokeWord(launcher::SyncField(4), platform::ParamCount());
    platform::PokeWord(launcher::SyncField(0), 0x4B4F);
    platform::Exit(0);
  }
  FarPtr record = FarPtr(util::StrToInt(platform::ParamStr(2)));
  static FarPtr s_record;
  static uint16_t s_next;
  s_record = record;
  if (role == Str("FATAL")) {
    platform::AddExitProc([] {
      platform::PokeWord(s_record, 0x4146);
      platform::PokeWord(platform::FarAdvance(s_record, 2), platform::dos::MainStackUsed());
    });
    util::AllocMem(1048560);  // more than there is: CheckDosError, FatalError, the end
    platform::Exit(9);
  }
  if (role == Str("SPIN")) {
    WaitTicks(3);
    platform::PokeWord(record, 0x5350);
    platform::Exit(0);
  }
  // EXIT and BREAK: exit procedures and a timer handler that nobody removes.
  static FarPtr chained;
  chained = platform::GetVector(8);
  platform::SetVector(8, platform::MakeHandler([]() -> FarPtr { return chained; }));
  if (role == Str("EXIT")) {
    // Each writes its letter at the next place: the order they ran in stays in the record.
    platform::AddExitProc(
        [] { platform::PokeByte(platform::FarAdvance(s_record, s_next++), 'A'); });
    platform::AddExitProc(
        [] { platform::PokeByte(platform::FarAdvance(s_record, s_next++), 'B'); });
    platform::Exit(3);
  }
  if (role == Str("BREAK")) {
    platform::AddExitProc([] { platform::PokeByte(s_record, 'B'); });
    TestInvokeInt23();
    platform::PokeByte(s_record, 'X');  // not reached
  }
  platform::Exit(9);
}

}  // namespace

[[gnu::noinline]] void RunAllChecks() {
  log_file = dos_tools::CreateFile("DOSTEST.TXT");
  CheckConversions();
  CheckPathSplitting();
  CheckMemory();
  CheckFiles();
  CheckRuntime();
  CheckConsole();
  CheckKeyboard();
  CheckInterrupts();
  CheckCriticalErrors();
  CheckChildren();
#ifdef HAVE_CARD_LAYER
  CheckCard();
#endif
  Info(Str("main stack used: ") + util::IntToStr(platform::dos::MainStackUsed()) + " of " +
       util::IntToStr(platform::dos::MainStackSize()) + " bytes");
  dos_tools::WriteLine(
      log_file, util::IntToStr(passed) + " passed, " + util::IntToStr(failed) + " failed");
  dos_tools::CloseFile(log_file);
}

void ProgramMain() {
  static Str role;
  role = platform::ParamStr(1);
  if (!(role == Str("ALL"))) ChildMain(role);
  RunAllChecks();
}
