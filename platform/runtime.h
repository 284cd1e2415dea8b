#pragma once
// The run-time services programs rely on: arguments, environment, random numbers, the file layer's
// I/O result, program execution, the pending DOS error and program end with exit procedures.
#include <cstdint>

#include "platform/str.h"

namespace platform {

uint16_t ParamCount();
Str ParamStr(uint16_t index);  // 0 is the program's own DOS path ("" before DOS 3)
Str GetEnv(const char* name);  // "" when absent; at most 255 characters

void Randomize();                // seeds from the time of day
uint16_t Random(uint16_t range);  // 0 .. range-1

// The pending DOS error: 0 after a successful DOS call of the run-time library, else its code.
uint16_t& PendingDosError();

// Runs a program with a command tail and waits for it (4B00h); sets PendingDosError.
void Exec(const Str& path, const Str& tail);

// The file layer: open as an untyped file (record size 128) in the given DOS access mode, close.
// Errors are not returned but kept as the I/O result. An empty name opens standard input, which
// closing leaves open.
constexpr uint8_t kFileModeReadWrite = 2;
void FileOpen(const Str& name, uint8_t access, uint16_t& handle);
void FileClose(uint16_t handle);
uint16_t TakeIoResult();  // the I/O result of the last file operation; reading clears it

// Exit procedures run in reverse order of installation when the program ends, however it ends
// (Exit, the end of ProgramMain).
void AddExitProc(void (*procedure)());
[[noreturn]] void Exit(uint8_t code);

}  // namespace platform

// Every program defines its main line; the platform runs it after start-up and then ends with 0.
void ProgramMain();
