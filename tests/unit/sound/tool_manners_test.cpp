// The programs in build/bin as a user meets them: --help and --version everywhere, options never
// taken for file names, modtrace and modrender refusing the same files with the same words, and
// a host file reaching the player as itself whatever its name.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../temp_folder_test.h"
#include "tools/modfile/mod_writer.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

class ToolManners : public test_support::TempFolderTest {
 protected:
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return Path(name);
  }
  // Runs a program of build/bin in the test's folder.
  Result Run(const std::string& program, const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && env -u VPC_PARENT '" +
                                std::string(BIN_DIR) + "/" + program + "' " + args + " >" +
                                Path(".out") + " 2>" + Path(".err") + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Read(Path(".out")),
            Read(Path(".err"))};
  }
};

std::vector<uint8_t> Song(const char* note) {
  modfile::Module mod;
  std::vector<int8_t> saw(200);
  for (size_t i = 0; i < saw.size(); ++i) saw[i] = int8_t(i % 50 * 4 - 100);
  mod.samples[0] = {.name = "s", .data = saw, .volume = 64, .loop_start = 0, .loop_length = 200};
  mod.patterns.push_back(modfile::Pattern(4).Set(0, 0, note).Set(3, 3, "--- 00 D00"));
  mod.orders = {0};
  return modfile::WriteMod(mod);
}

TEST_F(ToolManners, EveryProgramAnswersHelpAndVersion) {
  int programs = 0;
  for (const auto& entry : fs::directory_iterator(BIN_DIR)) {
    const std::string name = entry.path().filename().string();
    ++programs;
    Result r = Run(name, "--help");
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.out.rfind("usage: " + name, 0), 0u) << name << ": " << r.out;
    EXPECT_NE(r.out.find("\noptions:\n"), std::string::npos) << name;
    EXPECT_NE(r.out.find("\nexample:\n"), std::string::npos) << name;
    r = Run(name, "--version");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out.rfind(name + " ", 0), 0u) << name << ": " << r.out;
    EXPECT_EQ(r.out.back(), '\n');
  }
  EXPECT_GE(programs, 10);  // launch, 1.exe..6.exe, modgen, modrender, modtrace
}

TEST_F(ToolManners, OptionsAreNeverFileNamesAndUsageErrorsExitWithTwo) {
  const std::string mod = Put("song.mod", Song("C-2 01 000"));
  const struct {
    const char* program;
    std::string args;
  } cases[] = {{"modgen", "--bogus"},
               {"modgen", ""},
               {"modgen", "a.mod b.mod"},
               {"modtrace", mod + " --bogus"},
               {"modtrace", ""},
               {"modtrace", mod + " -n"},
               {"modtrace", mod + " -n ten"},
               {"modtrace", mod + " -n 5x"},
               {"modrender", mod + " -o x.wav --bogus"},
               {"modrender", "-o x.wav"}};
  for (const auto& c : cases) {
    const Result r = Run(c.program, c.args);
    EXPECT_EQ(r.status, 2) << c.program << " " << c.args;
    EXPECT_NE(r.err.find(std::string("usage: ") + c.program), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(Path("--bogus")));
  EXPECT_FALSE(fs::exists(Path("a.mod")));
  EXPECT_FALSE(fs::exists(Path("x.wav")));
}

TEST_F(ToolManners, ModtraceRefusesWhatModrenderRefusesInTheSameWords) {
  std::vector<uint8_t> truncated = Song("C-2 01 000");
  truncated.resize(1084 + 100);
  const std::string xm = "Extended Module: a song\x1a" + std::string(2000, '\0');
  fs::create_directory(Path("folder.mod"));
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {Path("folder.mod"), "is a directory"},
      {Path("missing.mod"), "cannot read it: No such file or directory"},
      {Put("empty.mod", {}), "too short for a MOD file"},
      {Put("text.mod", {'h', 'i', '\n'}), "too short for a MOD file"},
      {Put("cut.mod", truncated), "patterns end"},
      {Put("song.xm", {xm.begin(), xm.end()}), "not a MOD file: it looks like an XM module"},
  };
  for (const auto& c : cases) {
    std::string said[2];
    int i = 0;
    for (const std::string program : {"modtrace", "modrender"}) {
      const Result r = Run(program, c.path + (program == "modrender" ? " -o out.wav" : ""));
      EXPECT_EQ(r.status, 1) << program << " " << c.path;
      const std::string prefix = program + ": " + c.path + ": ";
      EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      said[i++] = r.err.substr(std::min(prefix.size(), r.err.size()));
    }
    EXPECT_EQ(said[0], said[1]);
  }
  EXPECT_FALSE(fs::exists(Path("out.wav")));
}

TEST_F(ToolManners, LongNamesSharingTheirStartTraceAndRenderAsThemselves) {
  // Two songs whose names cut to the same 8.3 name, and each again under a plain name.
  Put("bugsquish__adventures.mod", Song("C-2 01 000"));
  Put("bugsquish__corpses.mod", Song("G-3 01 000"));
  Put("first.mod", Song("C-2 01 000"));
  Put("second.mod", Song("G-3 01 000"));
  auto trace = [&](const std::string& name) { return Run("modtrace", "'" + name + "' -n 200"); };
  auto render = [&](const std::string& name) {
    EXPECT_EQ(Run("modrender", "'" + name + "' -o - -q").status, 0) << name;
    return Read(Path(".out"));
  };
  EXPECT_EQ(trace("bugsquish__adventures.mod").out, trace("first.mod").out);
  EXPECT_EQ(trace("bugsquish__corpses.mod").out, trace("second.mod").out);
  EXPECT_NE(trace("first.mod").out, trace("second.mod").out);
  // (Compared whole; a difference is not printed.)
  EXPECT_TRUE(render("bugsquish__adventures.mod") == render("first.mod"));
  EXPECT_TRUE(render("bugsquish__corpses.mod") == render("second.mod"));
  EXPECT_TRUE(render("first.mod") != render("second.mod"));
}

// '-' alone is standard output, not an option; an output that cannot be written is a failed
// run (1), not a usage error, and says why on standard error.
TEST_F(ToolManners, ModgenWritesToStandardOutputOrSaysWhyNot) {
  ASSERT_EQ(Run("modgen", "song.mod").status, 0);
  const std::string file = Read(Path("song.mod"));
  const Result piped = Run("modgen", "-");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_TRUE(piped.out == file) << "standard output got " << piped.out.size() << " bytes";
  fs::create_directory(Path("folder"));
  for (const std::string out : {"folder", "no/such/folder/song.mod"}) {
    const Result r = Run("modgen", out);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.err.rfind("modgen: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
