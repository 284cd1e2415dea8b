#pragma once
// A run started over at another moment of the demo (a jump key of the window): the run ends as a
// run ends (its recording, logs and report finished), then the first program executes itself
// again as `./run --at WHEN --key K` would run it: VPC_AT=WHEN and the prompt answered ahead
// with K, in the same settings otherwise. The new run writes the same files anew (the recording,
// the cue, key and timeline logs), each the whole of that run's: a run from WHEN exactly.
#include <string>

namespace machine {

// Notes the restart; the caller then ends the run (platform::host::EndRunSoon). `key` is the
// prompt's answer as VPC_KEY takes it ("" keeps the run's own keys: a replay).
void RestartAt(const std::string& when, const std::string& key);
bool RestartAsked();
// Where the run ends: replaces the process by the run started over, when one was asked for.
// Returns only when none was (or the program could not be executed again, which is reported).
void ExecRestartIfAsked(char** argv);

}  // namespace machine
