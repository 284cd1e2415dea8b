#pragma once
// The keyboard: the BIOS keyboard buffer in the BIOS data area with the two interrupt 16h services
// programs use, fed from the host's standard input (a terminal's escape sequences become scan
// codes: front/terminal_keys.h) or from the window. Closed input never hangs a program: nothing is
// then waiting, and a blocking read gives Escape.
#include <cstdint>
#include <string>

namespace machine {

constexpr uint16_t kKeyEscape = 0x011B;
constexpr uint16_t kKeyEnter = 0x1C0D;

bool PushKey(uint16_t key);  // (scan << 8) | character; false when the buffer is full
bool KeyWaiting();           // 16h AH=01h
uint16_t ReadKey();          // 16h AH=00h

// The window of the run as the keyboard (instead of standard input); QueueWindowKey may be called
// from any thread of the first program. CloseWindowKeyboard: no more keys will come.
void UseWindowKeyboard();
void QueueWindowKey(uint16_t key);
void CloseWindowKeyboard();

// Sleeps until the host's CLOCK_MONOTONIC reaches `deadline_ns` or a key comes from the keyboard
// of the run (the window, else the host input) while the BIOS buffer has room for it. Returns
// whether input is there to take.
bool WaitForKeyOr(int64_t deadline_ns);
// Moves what has been typed into the BIOS buffer as far as it has room, as the keyboard interrupt
// does (at the end of input, the input is closed).
void TakeTypedKeys();

// Where keys come from: a host file descriptor (standard input by default). -1: no input at all.
void SetKeyInput(int fd);

}  // namespace machine
