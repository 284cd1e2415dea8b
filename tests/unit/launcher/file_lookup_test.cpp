// File lookup: the three places in their order, the existence test, and the path splitting.
#include "launcher/file_lookup.h"

#include <gtest/gtest.h>

#include "machine/dos_files.h"
#include "platform/host/host.h"
#include "platform/runtime.h"
#include "spine_test_support.h"
#include "util/dos_path.h"

namespace {

using platform::Str;
using spine_test::WriteFile;
using spine_test::fs::perms;
using FileLookupTest = spine_test::DosTest;

std::string S(const Str& s) {
  return std::string(s.CStr(), size_t(s.Length()));
}

TEST(PathSplitting, DirectoryNameAndExtensionInUpperCase) {
  std::string long_dir = "c:\\" + std::string(70, 'd') + "\\";
  struct {
    std::string path, dir, name, ext;
  } cases[] = {
      {"C:\\demo\\launch.exe", "C:\\DEMO\\", "LAUNCH", ".EXE"},
      {"AllocMem", "", "ALLOCMEM", ""},
      {"A:x", "A:", "X", ""},
      {"archive.tar.gz", "", "ARCHIVE", ".TAR"},
      {"longfilename.txt", "", "LONGFILE", ".TXT"},
      {"d:\\code\\exe\\", "D:\\CODE\\EXE\\", "", ""},
      {"sub.dir\\file", "SUB.DIR\\", "FILE", ""},
      {"\x84la.m\x94", "", "\x8eLA", ".M\x99"},  // code page 437: ä -> Ä, ö -> Ö
      {long_dir + "name.ext", "C:\\" + std::string(64, 'D'), "NAME",
       ".EXT"},  // directory cut at 67
  };
  for (const auto& c : cases) {
    Str path(c.path.c_str());
    EXPECT_EQ(S(util::ExtractDir(path)), c.dir) << c.path;
    EXPECT_EQ(S(util::ExtractName(path)), c.name) << c.path;
    EXPECT_EQ(S(util::ExtractExt(path)), c.ext) << c.path;
  }
}

TEST_F(FileLookupTest, OnlyAFileThatOpensForWritingExists) {
  WriteFile(C() / "rw.mod", "m");
  WriteFile(C() / "ro.mod", "m", perms(0444));
  spine_test::fs::create_directory(C() / "folder");
  struct {
    const char* name;
    bool exists;
  } cases[] = {{"rw.mod", true},    {"RW.MOD", true}, {"ro.mod", false},    {"folder", false},
               {"none.mod", false}, {"", false},      {"x:\\rw.mod", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(launcher::FileExists(c.name), c.exists) << c.name;
    EXPECT_EQ(platform::TakeIoResult(), 0) << c.name;
  }
}

TEST_F(FileLookupTest, TheCurrentDirectoryThenDataDirThenBesideTheLauncher) {
  spine_test::TempFolder d;
  ASSERT_TRUE(machine::MountDrive('D', d.Path()));
  const char* argument0 = "C:\\BIN\\LAUNCH.EXE";
  platform::host::SetArguments(1, &argument0);
  launcher::DataDir = "d:\\code\\exe\\";
  enum Place { kHere = 1, kDataDir = 2, kBeside = 4, kDataDirReadOnly = 8 };
  struct {
    int places;
    const char* found;
  } cases[] = {
      {kHere | kDataDir | kBeside, "1.exe"},
      {kDataDir | kBeside, "d:\\code\\exe\\1.exe"},
      {kBeside, "C:\\BIN\\1.exe"},
      {kDataDirReadOnly | kBeside, "C:\\BIN\\1.exe"},
      {kHere | kBeside, "1.exe"},
  };
  for (const auto& c : cases) {
    spine_test::fs::remove(C() / "1.exe");
    spine_test::fs::remove_all(d.Path() / "code");
    spine_test::fs::remove_all(C() / "bin");
    if (c.places & kHere) WriteFile(C() / "1.exe", "x");
    if (c.places & kDataDir) WriteFile(d.Path() / "code" / "exe" / "1.exe", "x");
    if (c.places & kDataDirReadOnly)
      WriteFile(d.Path() / "code" / "exe" / "1.exe", "x", perms(0555));
    if (c.places & kBeside) WriteFile(C() / "bin" / "1.exe", "x");
    EXPECT_EQ(S(launcher::FindFile("1.exe")), c.found) << c.places;
  }
}

TEST_F(FileLookupTest, WithoutTheLaunchersOwnPathTheThirdPlaceIsTheNameAgain) {
  platform::host::SetArguments(0, nullptr);
  WriteFile(C() / "rua-tem.mod", "m");
  EXPECT_EQ(S(launcher::FindFile("rua-tem.mod")), "rua-tem.mod");
}

TEST_F(FileLookupTest, AFileFoundNowhereEndsTheRunWithItsName) {
  WriteFile(C() / "rua-tem.mod", "m", perms(0444));  // the only copy is read-only
  try {
    launcher::FindFile("rua-tem.mod");
    FAIL() << "FindFile returned";
  } catch (const platform::host::ProgramEnded& end) {
    EXPECT_EQ(end.code, 0);
  }
  std::string row = test_support::ScreenRow(0);
  EXPECT_NE(row.find(" : Cannot find file(rua-tem.mod)."), std::string::npos) << row;
}

}  // namespace
