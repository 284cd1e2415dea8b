#pragma once
// The keyboard: the BIOS keyboard buffer in the BIOS data area with the two interrupt 16h services
// programs use, fed from the host's standard input (a terminal's escape sequences become scan
// codes: front/terminal_keys.h), from the window, or from a key log. A key is taken when a program
// asks the keyboard, at that call's machine time, and noted in the run's key log (key_log.h). Closed input never hangs a program: nothing is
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

// Keys from a key log instead of the host's input (key_log.h), each at its machine time; false
// (with the reason) when the log cannot be read.
bool ReplayKeys(const std::string& path, std::string& error);

// Where keys come from: a host file descriptor (standard input by default). -1: no input at all.
void SetKeyInput(int fd);

}  // namespace machine
