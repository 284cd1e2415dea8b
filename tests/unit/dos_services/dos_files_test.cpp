// The virtual PC's DOS file layer: drives, names, access modes, reading and the I/O result.
#include "machine/dos_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../launcher/spine_test_support.h"
#include "machine/bios_data.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

using spine_test::DosTest;
using spine_test::WriteFile;
using spine_test::fs::perms;
using DosFilesTest = DosTest;

TEST_F(DosFilesTest, DosPathsFindHostFilesThroughTheDrives) {
  spine_test::TempFolder d;
  WriteFile(C() / "Rua-Tem.mod", "m");
  WriteFile(C() / "sub" / "Inner.TXT", "i");
  WriteFile(C() / "longfilename.txt", "l");
  WriteFile(d.Path() / "code" / "exe" / "1.exe", "1");
  ASSERT_TRUE(machine::MountDrive('D', d.Path()));
  struct {
    const char* dos;
    uint16_t error;
    std::string host;       // relative to C:, or to D: when it starts with "D/"
    const char* qualified;  // the full DOS path
  } cases[] = {
      {"rua-tem.mod", 0, "Rua-Tem.mod", "C:\\RUA-TEM.MOD"},
      {"C:\\RUA-TEM.MOD", 0, "Rua-Tem.mod", "C:\\RUA-TEM.MOD"},
      {"c:rua-tem.mod", 0, "Rua-Tem.mod", "C:\\RUA-TEM.MOD"},
      {"\\sub\\inner.txt", 0, "sub/Inner.TXT", "C:\\SUB\\INNER.TXT"},
      {"SUB/..\\sub\\.\\INNER.txt", 0, "sub/Inner.TXT", "C:\\SUB\\INNER.TXT"},
      // A long name is shown by its alias; the host name itself still finds it, the cut one not.
      {"longfilename.txt", 0, "longfilename.txt", "C:\\LONGFI~1.TXT"},
      {"LONGFI~1.TXT", 0, "longfilename.txt", "C:\\LONGFI~1.TXT"},
      {"longfi~1.txtx", 0, "longfilename.txt", "C:\\LONGFI~1.TXT"},
      {"LONGFILE.TXT", platform::kDosFileNotFound, "", ""},
      {"d:\\code\\exe\\1.exe", 0, "D/code/exe/1.exe", "D:\\CODE\\EXE\\1.EXE"},
      {"missing.mod", platform::kDosFileNotFound, "", ""},
      {"nodir\\rua-tem.mod", platform::kDosPathNotFound, "", ""},
      {"rua-tem.mod\\x", platform::kDosPathNotFound, "", ""},
      {"q:\\rua-tem.mod", platform::kDosPathNotFound, "", ""},
  };
  for (const auto& c : cases) {
    machine::ResolvedPath r = machine::ResolveDosPath(c.dos);
    EXPECT_EQ(r.error, c.error) << c.dos;
    if (c.error) continue;
    std::string expected = c.host.rfind("D/", 0) == 0
                               ? (spine_test::fs::canonical(d.Path()) / c.host.substr(2)).string()
                               : (spine_test::fs::canonical(C()) / c.host).string();
    EXPECT_EQ(r.host, expected) << c.dos;
    EXPECT_EQ(r.dos, c.qualified) << c.dos;
  }
}

TEST(DosNames, CutToEightDotThreeInUpperCase) {
  struct {
    const char* name;
    const char* dos;
  } cases[] = {{"rua-tem.mod", "RUA-TEM.MOD"},
               {"longfilename.txt", "LONGFILE.TXT"},
               {"archive.tar.gz", "ARCHIVE.TAR"},
               {"launch", "LAUNCH"},
               {"x.", "X"},
               {"1.exe", "1.EXE"}};
  for (const auto& c : cases) EXPECT_EQ(machine::DosName(c.name), c.dos) << c.name;
}

TEST(DosNames, LongNamesGetAliasesUniqueInTheirFolder) {
  using Names = std::vector<std::string>;
  struct {
    Names entries;  // sorted, as a folder lists them
    Names dos;
  } cases[] = {
      // Names already 8.3 keep their name, in upper case, and go first.
      {{"1.exe", "Rua-Tem.mod", "launch"}, {"1.EXE", "RUA-TEM.MOD", "LAUNCH"}},
      // Long names sharing their first six characters.
      {{"bugsquish__adventures.mod", "bugsquish__corpses.mod", "bugsquish__elf.mod"},
       {"BUGSQU~1.MOD", "BUGSQU~2.MOD", "BUGSQU~3.MOD"}},
      // An 8.3 name that looks like an alias keeps it; the long name takes the next.
      {{"BUGSQU~1.MOD", "bugsquish__adventures.mod"}, {"BUGSQU~1.MOD", "BUGSQU~2.MOD"}},
      // ... also when it sorts after the long name.
      {{"bugsquish__adventures.mod", "bugsqu~1.mod"}, {"BUGSQU~2.MOD", "BUGSQU~1.MOD"}},
      // Names that differ only in case: the first keeps it.
      {{"A.MOD", "a.mod"}, {"A.MOD", "A~1.MOD"}},
      // Eight characters before the dot are an 8.3 name, nine are not.
      {{"eightchr.mod", "ninechars.mod"}, {"EIGHTCHR.MOD", "NINECH~1.MOD"}},
      // Blanks, extra dots, long extensions, refused and non-ASCII characters, no base name.
      {{"archive.tar.gz", "my song.mod", "notes.text", "a+b.mod", "caf\xc3\xa9.mod", "x.", "-.m"},
       {"ARCHIV~1.GZ", "MYSONG~1.MOD", "NOTES~1.TEX", "A_B~1.MOD", "CAF_~1.MOD", "X~1", "-.M"}},
  };
  for (const auto& c : cases) EXPECT_EQ(machine::DosNamesOfFolder(c.entries), c.dos);
  // From the tenth alias on, the number takes a character more of the name.
  Names many;
  for (int i = 0; i < 12; ++i) many.push_back("longname" + std::to_string(100 + i) + ".mod");
  const Names dos = machine::DosNamesOfFolder(many);
  EXPECT_EQ(dos[0], "LONGNA~1.MOD");
  EXPECT_EQ(dos[8], "LONGNA~9.MOD");
  EXPECT_EQ(dos[9], "LONGN~10.MOD");
  EXPECT_EQ(dos[11], "LONGN~12.MOD");
}

TEST_F(DosFilesTest, EveryHostFileAnswersToItsOwnDosPathAlone) {
  spine_test::TempFolder folder;
  const std::string names[] = {"bugsquish__adventures.mod",
                               "bugsquish__corpses.mod",
                               "ironseed-data__VOID.MOD",
                               "ironseed-data__void.mod",
                               "Mixed.Mod",
                               "mixed.mod",
                               "with space.mod",
                               "caf\xc3\xa9.mod"};
  for (const std::string& name : names) WriteFile(folder.Path() / name, "bytes of " + name);
  std::set<std::string> seen;
  for (const std::string& name : names) {
    const std::string dos = machine::DosPathOfHostFile((folder.Path() / name).string());
    ASSERT_FALSE(dos.empty()) << name;
    EXPECT_TRUE(seen.insert(dos).second) << name << " shares " << dos;
    uint16_t handle = 0, done = 0;
    ASSERT_EQ(platform::DosOpen(dos.c_str(), 0, handle), 0) << dos;
    char text[64] = {};
    ASSERT_EQ(platform::DosReadNear(handle, text, sizeof text, done), 0);
    EXPECT_EQ(std::string(text, done), "bytes of " + name) << dos;
    platform::DosClose(handle);
  }
  // Stable for the run: asked again, the same names.
  for (const std::string& name : names)
    EXPECT_EQ(seen.count(machine::DosPathOfHostFile((folder.Path() / name).string())), 1u);
}

TEST_F(DosFilesTest, HostPathsLeadBackToThemselvesWhateverTheFoldersOnTheWay) {
  // Paths that could be taken for another file's: through a folder with a long name, in a
  // folder beside C: whose name starts with C:'s own, in a folder mounted inside C:.
  const spine_test::fs::path beside = C().string() + "ab";
  const spine_test::fs::path files[] = {
      C() / "b" / "f.mod", beside / "f.mod", C() / "my songs" / "bugsquish__adventures.mod",
      C() / "my songs" / "bugsquish__corpses.mod", C() / "mounted" / "deep.mod"};
  for (const auto& file : files) WriteFile(file, "bytes of " + file.string());
  ASSERT_TRUE(machine::MountDrive('D', C() / "mounted"));
  for (const auto& file : files) {
    const std::string dos = machine::DosPathOfHostFile(file.string());
    ASSERT_FALSE(dos.empty()) << file;
    EXPECT_EQ(machine::ResolveDosPath(dos).host, spine_test::fs::canonical(file).string()) << dos;
    uint16_t handle = 0, done = 0;
    ASSERT_EQ(platform::DosOpen(dos.c_str(), 0, handle), 0) << dos;
    char text[256] = {};
    ASSERT_EQ(platform::DosReadNear(handle, text, sizeof text, done), 0);
    EXPECT_EQ(std::string(text, done), "bytes of " + file.string()) << dos;
    platform::DosClose(handle);
  }
  spine_test::fs::remove_all(beside);
}

TEST_F(DosFilesTest, DrivesComeFromTheMountSettingsOfTheRun) {
  spine_test::TempFolder d;
  setenv("VPC_MOUNT_D", d.Path().c_str(), 1);
  setenv("VPC_MOUNT_G", "/no/such/folder", 1);
  EXPECT_EQ(machine::DriveRoot('C'), spine_test::fs::canonical(C()).string());
  EXPECT_EQ(machine::DriveRoot('d'), spine_test::fs::canonical(d.Path()).string());
  EXPECT_EQ(machine::DriveRoot('G'), "");
  EXPECT_EQ(machine::DriveRoot('E'), "");
  unsetenv("VPC_MOUNT_D");
  unsetenv("VPC_MOUNT_G");
}

TEST_F(DosFilesTest, HostFilesOutsideEveryDriveGetADriveOfTheirOwn) {
  WriteFile(C() / "build" / "bin" / "launch", "x");
  EXPECT_EQ(machine::DosPathOfHostFile((C() / "build" / "bin" / "launch").string()),
            "C:\\BUILD\\BIN\\LAUNCH");
  spine_test::TempFolder elsewhere;
  WriteFile(elsewhere.Path() / "Launcher.exe", "x");
  std::string dos = machine::DosPathOfHostFile((elsewhere.Path() / "Launcher.exe").string());
  EXPECT_EQ(dos, "E:\\LAUNCHER.EXE");
  EXPECT_EQ(machine::ResolveDosPath("e:\\launcher.exe").host,
            (spine_test::fs::canonical(elsewhere.Path()) / "Launcher.exe").string());
  EXPECT_EQ(machine::DosPathOfHostFile((C() / "nothing").string()), "");
}

TEST_F(DosFilesTest, AccessModesAndTheReadOnlyRule) {
  WriteFile(C() / "rw.dat", "abc");
  WriteFile(C() / "ro.dat", "abc", perms(0444));
  spine_test::fs::create_directory(C() / "folder");
  struct {
    const char* path;
    uint8_t access;
    uint16_t error;
  } cases[] = {
      {"rw.dat", 0, 0},
      {"rw.dat", 1, 0},
      {"rw.dat", 2, 0},
      // Refused even for root, to whom the host would allow the write.
      {"ro.dat", 0, 0},
      {"ro.dat", 1, 5},
      {"ro.dat", 2, 5},
      {"folder", 0, 5},
      {"rw.dat", 3, 12},
      {"none.dat", 0, 2},
      {"none\\rw.dat", 0, 3},
  };
  for (const auto& c : cases) {
    uint16_t handle = 0;
    EXPECT_EQ(platform::DosOpen(c.path, c.access, handle), c.error)
        << c.path << " " << int(c.access);
    if (c.error == 0) {
      EXPECT_GE(handle, 5);
      EXPECT_EQ(platform::DosClose(handle), 0);
    }
  }
}

TEST_F(DosFilesTest, ReadSeekAndCloseOnAHandle) {
  WriteFile(C() / "data.bin", "0123456789");
  uint16_t handle, done;
  ASSERT_EQ(platform::DosOpen("DATA.BIN", 0, handle), 0);
  platform::FarPtr buffer = platform::MakeFar(0x9000, 0);
  ASSERT_EQ(platform::DosRead(handle, buffer, 4, done), 0);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(machine::MemByte(0x90000), '0');
  EXPECT_EQ(machine::MemByte(0x90003), '3');
  uint32_t position;
  ASSERT_EQ(platform::DosSeek(handle, -2, 2, position), 0);
  EXPECT_EQ(position, 8u);
  char near[8] = {};
  ASSERT_EQ(platform::DosReadNear(handle, near, 8, done), 0);
  EXPECT_EQ(done, 2);  // short at the end of the file
  EXPECT_EQ(std::string(near, 2), "89");
  ASSERT_EQ(platform::DosSeek(handle, 1, 0, position), 0);
  ASSERT_EQ(platform::DosSeek(handle, 2, 1, position), 0);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(platform::DosSeek(handle, -5, 1, position), platform::kDosSeekError);
  EXPECT_EQ(platform::DosReadNear(handle, near, 0, done), 0);
  EXPECT_EQ(platform::DosClose(handle), 0);
  EXPECT_EQ(platform::DosClose(handle), platform::kDosInvalidHandle);
  EXPECT_EQ(platform::DosReadNear(handle, near, 1, done), platform::kDosInvalidHandle);
  EXPECT_EQ(platform::DosSeek(handle, 0, 0, position), platform::kDosInvalidHandle);
}

TEST_F(DosFilesTest, AWriteOnlyHandleCannotBeReadAndHandlesRunOut) {
  WriteFile(C() / "data.bin", "0123");
  uint16_t handle, done;
  char byte;
  ASSERT_EQ(platform::DosOpen("data.bin", 1, handle), 0);
  EXPECT_EQ(platform::DosReadNear(handle, &byte, 1, done), platform::kDosAccessDenied);
  int opened = 1;
  uint16_t error;
  while ((error = platform::DosOpen("data.bin", 0, handle)) == 0) ++opened;
  EXPECT_EQ(error, platform::kDosTooManyOpenFiles);
  EXPECT_EQ(opened, 15);  // handles 5 to 19
}

TEST_F(DosFilesTest, TheIoResultIsKeptUntilTakenAndHoldsOffFileOperations) {
  WriteFile(C() / "here.dat", "x");
  uint16_t handle = 77;
  platform::FileOpen("gone.dat", platform::kFileModeReadWrite, handle);
  EXPECT_EQ(handle, 77);
  // While an error is pending the run-time library skips file operations.
  platform::FileOpen("here.dat", platform::kFileModeReadWrite, handle);
  EXPECT_EQ(handle, 77);
  EXPECT_EQ(platform::TakeIoResult(), platform::kDosFileNotFound);
  EXPECT_EQ(platform::TakeIoResult(), 0);
  platform::FileOpen("here.dat", platform::kFileModeReadWrite, handle);
  EXPECT_EQ(platform::TakeIoResult(), 0);
  EXPECT_GE(handle, 5);
  platform::FileClose(handle);
  EXPECT_EQ(platform::TakeIoResult(), 0);
  platform::FileClose(handle);  // already closed
  EXPECT_EQ(platform::TakeIoResult(), platform::kDosInvalidHandle);
  // The empty name is standard input, which closing leaves open.
  platform::FileOpen("", platform::kFileModeReadWrite, handle);
  EXPECT_EQ(handle, 0);
  platform::FileClose(handle);
  EXPECT_EQ(platform::TakeIoResult(), 0);
}

TEST(CommandTail, WordsAreSeparatedByRunsOfControlCharactersAndBlanks) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(machine::CommandTailWords("CCWBTFMJJPI 536870912"),
            (Words{"CCWBTFMJJPI", "536870912"}));
  EXPECT_EQ(machine::CommandTailWords("  \t a\x01\x1f b  "), (Words{"a", "b"}));
  EXPECT_EQ(machine::CommandTailWords(""), Words{});
  EXPECT_EQ(machine::CommandTailWords("x!\x7f~"), Words{"x!\x7f~"});
}

}  // namespace
