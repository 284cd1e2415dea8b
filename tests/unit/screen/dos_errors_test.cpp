// DOS error numbers as text on the fatal error screen.
#include "screen/dos_errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fatal_screen.h"
#include "platform/runtime.h"

namespace {

using test_support::ReadFatalLine;
using test_support::RunToEnd;

class DosErrorsTest : public test_support::MachineTest {
 protected:
  // The pending DOS code is reset and any file-layer result taken, so nothing left from an earlier
  // test leaks into the message.
  void SetUp() override {
    MachineTest::SetUp();
    platform::ConsoleStart();
    platform::PendingDosError() = 0;
    platform::TakeIoResult();
  }
  // The message CheckDosError shows for a pending DOS code, or "(returned)".
  std::string MessageFor(uint16_t code, const char* name = "AllocMem") {
    // SetUp is repeated on each call, so the loops over many codes each start from a fresh machine
    // and console.
    SetUp();
    platform::PendingDosError() = code;
    // A nonzero result from RunToEnd means CheckDosError returned instead of ending the run
    // through the fatal screen; the test below sees -1 for that case.
    if (RunToEnd([&] { screen::CheckDosError(name); }) != 0) return "(returned)";
    return ReadFatalLine().message;
  }
};

struct Row {
  uint16_t code;
  const char* head;
};
// The codes have gaps at 39 to 49 and 73 to 79, and the test of unknown codes probes 39, 40 and
// 91, one past the top.
constexpr Row kTable[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files (no handles left)"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {7, "Memory control blocks destroyed"},
    {8, "Insufficient memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid access mode (open mode is invalid)"},
    {13, "Invalid data"},
    {14, "Reserved"},
    {15, "Invalid drive specified"},
    {16, "Attempt to remove current directory"},
    {17, "Not same device"},
    {18, "No more files"},
    {19, "Attempt to write on a write-protected diskette"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "CRC error"},
    {24, "Bad request structure length"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {28, "Printer out of paper"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {32, "Sharing violation"},
    {33, "Lock violation"},
    {34, "Invalid disk change"},
    {35, "FCB unavailable"},
    {36, "Sharing buffer overflow"},
    {37, "Reserved"},
    {38, "Unable to complete file operation (DOS 4.x)"},
    {50, "Network request not supported"},
    {51, "Remote computer not listening"},
    {52, "Duplicate name on network"},
    {53, "Network name not found"},
    {54, "Network busy"},
    {55, "Network device no longer exists"},
    {56, "NetBIOS command limit exceeded"},
    {57, "Network adapter error"},
    {58, "Incorrect network response"},
    {59, "Unexpected network error"},
    {60, "Incompatible remote adapter"},
    {61, "Print queue full"},
    {62, "No space for print file"},
    {63, "Print file deleted"},
    {64, "Network name deleted"},
    {65, "Access denied"},
    {66, "Network device type incorrect"},
    {67, "Network name not found"},
    {68, "Network name limit exceeded"},
    {69, "NetBIOS session limit exceeded"},
    {70, "Temporarily paused"},
    {71, "Network request not accepted"},
    {72, "Print or disk redirection is paused"},
    {80, "File already exists"},
    {81, "Reserved"},
    {82, "Cannot make directory entry"},
    {83, "Fail on INT 24"},
    {84, "Too many redirections"},
    {85, "Duplicate redirection"},
    {86, "Invalid password"},
    {87, "Invalid parameter"},
    {88, "Network device fault"},
    {89, "Function not supported by network (DOS 4.x)"},
    {90, "Required system component not installed (DOS 4.x)"},
};
// The count is pinned at 72: 38 codes from 1 to 38, 23 codes from 50 to 72, and 11 codes from 80
// to 90.
static_assert(sizeof kTable / sizeof kTable[0] == 72);

TEST_F(DosErrorsTest, EveryCodeOfTheTableHasItsHeadAndTwoHexDigits) {
  for (const Row& row : kTable) {
    char suffix[16];
    // %02X pads to at least two upper-case digits, so code 8 gives ",08h)." and code 90 gives
    // ",5Ah).".
    snprintf(suffix, sizeof suffix, ",%02Xh).", row.code);
    // The name defaults to "AllocMem", which appears upper-cased as ALLOCMEM.
    EXPECT_EQ(MessageFor(row.code), std::string("Dos : ") + row.head + "(ALLOCMEM" + suffix)
        << row.code;
  }
}

TEST_F(DosErrorsTest, InsufficientMemoryForAllocMem) {
  EXPECT_EQ(MessageFor(8), "Dos : Insufficient memory(ALLOCMEM,08h).");
}

TEST_F(DosErrorsTest, CodesOutsideTheTableAreUnknownInPlainHex) {
  struct Case {
    uint16_t code;
    const char* message;
  };
  // The padding is a minimum width only: 256 shows as 100h and 0x7FFF as 7FFFh.
  for (Case c :
       {Case{40, "Dos : Unknown(ALLOCMEM,28h)."}, Case{91, "Dos : Unknown(ALLOCMEM,5Bh)."},
        Case{100, "Dos : Unknown(ALLOCMEM,64h)."}, Case{256, "Dos : Unknown(ALLOCMEM,100h)."},
        Case{0x7FFF, "Dos : Unknown(ALLOCMEM,7FFFh)."}, Case{39, "Dos : Unknown(ALLOCMEM,27h)."}}) {
    EXPECT_EQ(MessageFor(c.code), c.message) << c.code;
  }
}

TEST_F(DosErrorsTest, ANegativeCodeEndsInInt2HexsOwnMessage) {
  // Both codes have the top bit set, so read as signed 16-bit values they are below 0, and the
  // line shown is Int2Hex's own message instead of a DOS one.
  EXPECT_EQ(MessageFor(0x8000), "Int2Hex cannot handle ints below 0.");
  EXPECT_EQ(MessageFor(0xFFFF), "Int2Hex cannot handle ints below 0.");
}

TEST_F(DosErrorsTest, NamesAreReducedToUpperCaseNameAndExtension) {
  struct Case {
    const char* name;
    const char* shown;
  };
  // The drive and directory are dropped, the name is cut to 8 characters, at most 3 characters
  // after the first dot are kept, and all is upper-cased: "archive.tar.gz" becomes ARCHIVE.TAR.
  for (Case c :
       {Case{"C:\\demo\\launch.exe", "LAUNCH.EXE"}, Case{"d:\\code\\exe\\readme", "README"},
        Case{"longfilename.txt", "LONGFILE.TXT"}, Case{"archive.tar.gz", "ARCHIVE.TAR"},
        Case{"A:x", "X"}, Case{"rua-tem.mod", "RUA-TEM.MOD"}}) {
    EXPECT_EQ(MessageFor(2, c.name), std::string("Dos : File not found(") + c.shown + ",02h).")
        << c.name;
  }
}

TEST_F(DosErrorsTest, TheLongestMessageIsWholeAcrossTheWrap) {
  // The longest head with a full 8.3 name runs past one 80-column row after the title, and
  // ReadFatalLine must give it back in one piece; ".text" is also cut to TEX here.
  EXPECT_EQ(MessageFor(90, "longfilename.text"),
            "Dos : Required system component not installed (DOS 4.x)(LONGFILE.TEX,5Ah).");
}

TEST_F(DosErrorsTest, NoPendingErrorReturnsAndShowsNothing) {
  platform::ConsoleWrite("before");
  EXPECT_EQ(RunToEnd([] { screen::CheckDosError("AllocMem"); }), -1);
  // Row 0 still holding "before" shows no fatal screen was drawn, since that screen sets mode 3
  // and clears the text.
  EXPECT_EQ(test_support::ScreenRow(0), "before");
}

TEST_F(DosErrorsTest, TheFileLayerResultIsReportedAndTakenWhenNoDosCodeIsPending) {
  // The failed close leaves a file-layer result of 6 while PendingDosError stays 0, so
  // CheckDosError has to report the file result.
  platform::FileClose(9);  // not an open handle: DOS says invalid handle
  EXPECT_EQ(RunToEnd([] { screen::CheckDosError("C:\\demo\\launch.exe"); }), 0);
  EXPECT_EQ(ReadFatalLine().message, "Dos : Invalid handle(LAUNCH.EXE,06h).");
  EXPECT_EQ(platform::TakeIoResult(), 0) << "taking it cleared it";
}

TEST_F(DosErrorsTest, APendingDosCodeWinsAndLeavesTheFileLayerResultPending) {
  platform::FileClose(9);
  platform::PendingDosError() = 8;
  EXPECT_EQ(RunToEnd([] { screen::CheckDosError("AllocMem"); }), 0);
  EXPECT_EQ(ReadFatalLine().message, "Dos : Insufficient memory(ALLOCMEM,08h).");
  EXPECT_EQ(platform::PendingDosError(), 8) << "read, not changed";
  // The file-layer result 6 is still waiting, because reporting the DOS code did not take it.
  EXPECT_EQ(platform::TakeIoResult(), 6);
}

}  // namespace
