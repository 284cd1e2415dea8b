// modtrace: the player's port output as text, from the program in build/bin.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/modfile/mod_writer.h"

namespace {

struct ToolRun {
  int status;
  std::vector<std::string> out;
  std::string err;
};

ToolRun RunModtrace(const std::string& args) {
  std::string out = "/tmp/modtrace_out_" + std::to_string(getpid());
  std::string err = out + "_err";
  std::string command = std::string(BIN_DIR) + "/modtrace " + args + " >" + out + " 2>" + err;
  ToolRun run;
  run.status = std::system(command.c_str());
  std::ifstream out_file(out);
  for (std::string line; std::getline(out_file, line);) run.out.push_back(line);
  std::ifstream err_file(err);
  std::stringstream err_text;
  err_text << err_file.rdbuf();
  run.err = err_text.str();
  unlink(out.c_str());
  unlink(err.c_str());
  return run;
}

class ModtraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = "/tmp/mt" + std::to_string(getpid()) + ".mod";
    modfile::Module mod;
    mod.samples[0] = {.name = "s", .data = std::vector<int8_t>(100, 9), .volume = 64};
    mod.patterns.emplace_back(4).Set(0, 0, "C-2 01 000").Set(1, 1, "--- 00 D00");
    mod.patterns.emplace_back(4).Set(0, 2, "--- 00 F03");
    mod.orders = {0, 1};
    modfile::SaveMod(mod, path_);
  }
  void TearDown() override { unlink(path_.c_str()); }
  std::string path_;
};

TEST_F(ModtraceTest, PrintsTheCardAccessesOfEachInterrupt) {
  ToolRun run = RunModtrace(path_ + " -n 30");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.out.empty());
  // Nothing before the first fade pass; the first accesses select voice 0 and stop its ramp.
  EXPECT_EQ(run.out[0], "25 out 8 102 00");
  EXPECT_EQ(run.out[1], "25 out 8 103 0D");
  EXPECT_EQ(run.out[2], "25 out 8 105 03");
  EXPECT_EQ(run.out[4], "25 out 16 104 4E20");
  bool saw_delay = false, saw_frequency = false;
  for (const std::string& line : run.out) {
    saw_delay = saw_delay || line == "26 in 8 000 FF";
    saw_frequency = saw_frequency || line == "26 out 16 104 0114";  // 276 for C-2
    EXPECT_TRUE(line.rfind("25 ", 0) == 0 || line.rfind("26 ", 0) == 0) << line;
  }
  EXPECT_TRUE(saw_delay);
  EXPECT_TRUE(saw_frequency);
}

TEST_F(ModtraceTest, SummaryGivesThePositionAfterEachRowTick) {
  ToolRun run = RunModtrace("--summary -n 700 " + path_);
  ASSERT_EQ(run.status, 0) << run.err;
  // Row 1 breaks to the next pattern, which sets speed 3 (60 interrupts a row).
  std::vector<std::string> expected = {"21 1 1",  "141 1 64", "261 2 1", "321 2 2", "381 2 3",
                                       "441 2 4", "501 2 5",  "561 2 6", "621 2 7", "681 2 8"};
  EXPECT_EQ(run.out, expected);
}

// With --with-load the card's reset and the upload come first as interrupt 0: the 100 bytes of
// sample 1 (all 9) go to the card's memory port; the writes of the interrupts that follow are
// the same as without it.
TEST_F(ModtraceTest, WithLoadTheUploadComesFirstAsInterruptZero) {
  ToolRun plain = RunModtrace(path_ + " -n 30");
  ToolRun run = RunModtrace("--with-load -n 30 " + path_);
  ASSERT_EQ(run.status, 0) << run.err;
  int sample_bytes = 0;
  std::vector<std::string> later, plain_writes;
  bool interrupts_begun = false;
  for (const std::string& line : run.out) {
    const bool load = line.rfind("0 ", 0) == 0;
    EXPECT_FALSE(load && interrupts_begun) << "load access after the first interrupt: " << line;
    interrupts_begun = interrupts_begun || !load;
    if (load && line == "0 out 8 107 09") ++sample_bytes;
    if (!load && line.find(" out ") != std::string::npos) later.push_back(line);
  }
  EXPECT_GE(sample_bytes, 100);
  for (const std::string& line : plain.out)
    if (line.find(" out ") != std::string::npos) plain_writes.push_back(line);
  EXPECT_EQ(later, plain_writes);
  EXPECT_NE(RunModtrace("--with-load --summary " + path_).status, 0);
}

TEST_F(ModtraceTest, AFileThatCannotBeLoadedGivesOneLineAndAnError) {
  ToolRun run = RunModtrace("/tmp/no_such_module.mod");
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("no_such_module.mod"), std::string::npos);
}

}  // namespace
