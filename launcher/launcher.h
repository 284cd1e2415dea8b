#pragma once
// The launcher's start-up and main sequence.
#include <cstdint>

namespace launcher {

extern char PortKey;       // the key pressed at the port prompt
extern int16_t PortDigit;  // its value as a digit

// The start-up steps of the launcher's modules, in their order.
void StartLauncher();
// The main sequence: port prompt, music, record and relay, the six parts, teardown. Ends the run.
[[noreturn]] void RunLauncher();

}  // namespace launcher
