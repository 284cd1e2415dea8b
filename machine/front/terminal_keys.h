#pragma once
// The keys of a terminal as the PC's BIOS gives them: bytes and escape sequences (xterm, the Linux
// console) become (scan code << 8) | character; and the terminal on standard input in raw mode for
// the run, so that each key comes as it is pressed.
#include <cstddef>
#include <cstdint>
#include <string>

namespace machine {

// Turns host input bytes into a BIOS key. Returns the number of bytes used, 0 when `bytes` holds
// only the start of a sequence (and more may come: `at_end` false).
size_t DecodeHostKey(const std::string& bytes, bool at_end, uint16_t& key);

// Puts a terminal on standard input into raw mode for the run and restores it at exit.
void StartTerminalKeyboard();
void RestoreTerminal();

}  // namespace machine
