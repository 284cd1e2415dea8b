// Fuzz target: the part side of the handshake. The input is a command tail; it is split into
// arguments as the virtual PC hands them to a program, and the handshake's reading of them is
// compared with a model. Then the launcher's own command line, built around a pointer taken from
// the input, must read back as that pointer.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "launcher/handshake.h"
#include "machine/dos_files.h"
#include "platform/host/host.h"
#include "platform/str.h"
#include "reference.h"
#include "util/conversions.h"

namespace {

constexpr const char* kTarget = "handshake";
constexpr platform::FarPtr kEarlierPointer = 0x1234ABCD;

[[noreturn]] void Fail(const std::string& what) { fuzz::Fail(kTarget, what); }

// Words: runs of characters with codes above 32.
std::vector<std::string> SplitWords(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (uint8_t(c) <= 32) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

void RunHandshake(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"C:\\PART.EXE"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  platform::host::SetArguments(int(argv.size()), argv.data());
  launcher::Launched = false;
  launcher::SyncPtr = kEarlierPointer;
  launcher::StartHandshake();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words = machine::CommandTailWords(tail);
  if (words != SplitWords(tail)) Fail("the command tail splits into other words");

  RunHandshake(words);
  auto argument = [&](size_t i) { return i < words.size() ? reference::Cut(words[i], 255) : std::string(); };
  bool launched = argument(0) == launcher::kHandshakeToken;
  platform::FarPtr expected =
      launched ? platform::FarPtr(uint32_t(reference::StrToInt(argument(1)))) : kEarlierPointer;
  if (launcher::Launched != launched) Fail("Launched differs for \"" + tail + "\"");
  if (launcher::SyncPtr != expected) Fail("SyncPtr differs for \"" + tail + "\"");

  uint32_t pointer = 0;
  if (size) memcpy(&pointer, data, size < 4 ? size : 4);
  platform::Str line = platform::Str(launcher::kHandshakeToken) + " " + util::IntToStr(int32_t(pointer));
  RunHandshake(machine::CommandTailWords(line.CStr()));
  if (!launcher::Launched || launcher::SyncPtr != pointer)
    Fail("the launcher's command line for " + std::to_string(pointer) + " does not read back");
  return 0;
}
