// DOSTEST checks: arguments, environment, random numbers.
#pragma once
#include "tests/dosbox/programs/dostest_support.h"

namespace {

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

}  // namespace
