// Program execution (DOS 4B00h) on the virtual PC: the child is a host process attached to the
// same machine, with a DOS memory block and PSP of its own, and the parent waits for it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/bios_data.h"
#include "machine/child_process.h"
#include "machine/cpu.h"
#include "machine/dos_files.h"
#include "machine/dos_memory.h"
#include "machine/join_variables.h"
#include "machine/machine.h"
#include "platform/host/signals.h"
#include "platform/runtime.h"

namespace platform {
namespace {

// DOS keeps at most 126 characters of a command tail (the PSP holds its length, the text and a CR).
constexpr size_t kMaxTail = 126;

// What DOS writes into a new program's PSP that anyone might look at: the program-end instruction,
// the parent's PSP and the command tail.
void WritePsp(uint16_t psp, const std::string& tail) {
  uint32_t base = uint32_t(psp) << 4;
  for (uint32_t i = 0; i < 256; ++i) machine::SetMemByte(base + i, 0);
  machine::SetMemByte(base + 0, 0xCD);  // int 20h
  machine::SetMemByte(base + 1, 0x20);
  machine::SetMemWord(base + 0x16, machine::CurrentPsp());
  machine::SetMemByte(base + 0x80, uint8_t(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i)
    machine::SetMemByte(base + 0x81 + uint32_t(i), uint8_t(tail[i]));
  machine::SetMemByte(base + 0x81 + uint32_t(tail.size()), 0x0D);
}

// A program owns the block that holds it: the MCB's owner is the block's own segment, its PSP.
void MakeOwnBlock(uint16_t psp) {
  machine::SetMemWord((uint32_t(psp - 1) << 4) + 1, psp);
}

class ProgramPathVariable {
 public:
  explicit ProgramPathVariable(const std::string& dos_path) {
    const char* old = getenv(kName);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(kName, dos_path.c_str(), 1);
  }
  ~ProgramPathVariable() {
    if (had_) {
      setenv(kName, old_.c_str(), 1);
    } else {
      unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = machine::kProgramPathVariable;
  bool had_;
  std::string old_;
};

}  // namespace

void Exec(const Str& path, const Str& tail) {
  machine::Poll();
  uint16_t& error = PendingDosError();
  machine::ResolvedPath program = machine::ResolveDosPath(path.CStr());
  if (program.error) {
    error = program.error;
    return;
  }
  if (program.directory) {
    error = platform::kDosFileNotFound;
    return;
  }
  if (access(program.host.c_str(), X_OK) != 0) {
    error = platform::kDosAccessDenied;
    return;
  }
  uint16_t psp = 0;
  if (machine::AllocateBlock(machine::kChildProgramParagraphs, machine::CurrentPsp(), psp) != 0) {
    error = platform::kDosNotEnoughMemory;
    return;
  }
  MakeOwnBlock(psp);
  std::string tail_text(tail.CStr(), size_t(tail.Length()));
  if (tail_text.size() > kMaxTail) tail_text.resize(kMaxTail);
  WritePsp(psp, tail_text);

  machine::ChildResult result;
  {
    ProgramPathVariable argument0(program.dos);
    result = machine::SpawnAndWait(program.host, machine::CommandTailWords(tail_text), psp);
  }
  machine::ReleaseBlocksOf(psp);
  if (!result.started) {
    error = platform::kDosInvalidFormat;
    machine::Report(program.dos + " cannot be started on this host");
    return;
  }
  if (result.signal && !host::EndingOnSignal())  // a part ended by Ctrl-C is no news
    machine::Report(program.dos + " ended by signal " + std::to_string(result.signal) + " (" +
                    strsignal(result.signal) + ")");
  error = 0;
  machine::Poll();
}

}  // namespace platform
