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

[[noreturn]] void Fail(const std::string& what) {
  fuzz::Fail(kTarget, what);
}

// The words of a command tail are its runs of characters with codes above 32: checked as
// properties, so that a different way of splitting would show.
void CheckWords(const std::string& tail, const std::vector<std::string>& words) {
  std::string printable;
  size_t runs = 0;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (uint8_t(tail[i]) <= 32) continue;
    printable += tail[i];
    if (i == 0 || uint8_t(tail[i - 1]) <= 32) ++runs;
  }
  std::string joined;
  for (const std::string& word : words) {
    if (word.empty()) Fail("an empty word");
    joined += word;
  }
  if (words.size() != runs) Fail("the command tail splits into another number of words");
  if (joined != printable) Fail("the command tail's words are not its characters above 32");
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words = machine::CommandTailWords(tail);
  CheckWords(tail, words);

  RunHandshake(words);
  auto argument = [&](size_t i) {
    return i < words.size() ? reference::Cut(words[i], 255) : std::string();
  };
  bool launched = argument(0) == launcher::kHandshakeToken;
  platform::FarPtr expected =
      launched ? platform::FarPtr(uint32_t(reference::StrToInt(argument(1)))) : kEarlierPointer;
  if (launcher::Launched != launched) Fail("Launched differs for \"" + tail + "\"");
  if (launcher::SyncPtr != expected) Fail("SyncPtr differs for \"" + tail + "\"");

  uint32_t pointer = 0;
  if (size) memcpy(&pointer, data, size < 4 ? size : 4);
  platform::Str line =
      platform::Str(launcher::kHandshakeToken) + " " + util::IntToStr(int32_t(pointer));
  RunHandshake(machine::CommandTailWords(line.CStr()));
  if (!launcher::Launched || launcher::SyncPtr != pointer)
    Fail("the launcher's command line for " + std::to_string(pointer) + " does not read back");
  return 0;
}
