#include "machine/front/terminal_keys.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/signal_steps.h"

namespace machine {
namespace {

bool terminal_raw = false;
termios saved_termios;

uint16_t Scan(uint8_t scan) {
  return uint16_t(scan) << 8;
}

struct Sequence {
  const char* bytes;
  uint8_t scan;
};
// Terminal sequences of the extended keys, as xterm and the Linux console send them.
constexpr Sequence kSequences[] = {
    {"\x1b[A", 0x48},    {"\x1b[B", 0x50},    {"\x1b[C", 0x4D},    {"\x1b[D", 0x4B},
    {"\x1b[H", 0x47},    {"\x1b[F", 0x4F},    {"\x1bOA", 0x48},    {"\x1bOB", 0x50},
    {"\x1bOC", 0x4D},    {"\x1bOD", 0x4B},    {"\x1bOH", 0x47},    {"\x1bOF", 0x4F},
    {"\x1b[1~", 0x47},   {"\x1b[4~", 0x4F},   {"\x1b[2~", 0x52},   {"\x1b[3~", 0x53},
    {"\x1b[5~", 0x49},   {"\x1b[6~", 0x51},   {"\x1bOP", 0x3B},    {"\x1bOQ", 0x3C},
    {"\x1bOR", 0x3D},    {"\x1bOS", 0x3E},    {"\x1b[11~", 0x3B},  {"\x1b[12~", 0x3C},
    {"\x1b[13~", 0x3D},  {"\x1b[14~", 0x3E},  {"\x1b[15~", 0x3F},  {"\x1b[17~", 0x40},
    {"\x1b[18~", 0x41},  {"\x1b[19~", 0x42},  {"\x1b[20~", 0x43},  {"\x1b[21~", 0x44},
    {"\x1b[Z", 0x0F},    {"\x1b[1;5D", 0x73}, {"\x1b[1;5C", 0x74}, {"\x1b[1;5F", 0x75},
    {"\x1b[6;5~", 0x76}, {"\x1b[1;5H", 0x77}, {"\x1b[5;5~", 0x84},
};

// Scan codes of the letters, for Alt+letter (Escape then the letter on a terminal).
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

size_t DecodeHostKey(const std::string& bytes, bool at_end, uint16_t& key) {
  if (bytes.empty()) return 0;
  uint8_t c = uint8_t(bytes[0]);
  if (c == 0x1B) {
    bool prefix_of_some = false;
    for (const Sequence& s : kSequences) {
      std::string seq = s.bytes;
      if (bytes.compare(0, seq.size(), seq) == 0) {
        key = Scan(s.scan);
        return seq.size();
      }
      if (bytes.size() < seq.size() && seq.compare(0, bytes.size(), bytes) == 0)
        prefix_of_some = true;
    }
    if (bytes.size() >= 2) {
      uint8_t letter = uint8_t(bytes[1]) | 0x20;
      if (letter >= 'a' && letter <= 'z' && !(bytes[1] == 'O' || bytes[1] == '[')) {
        key = Scan(kLetterScan[letter - 'a']);
        return 2;
      }
    }
    if (prefix_of_some && !at_end) return 0;
    key = kKeyEscape;
    return 1;
  }
  if (c == '\r' || c == '\n') {
    // A CR LF pair is one Enter.
    key = kKeyEnter;
    return (c == '\r' && bytes.size() > 1 && bytes[1] == '\n') ? 2 : 1;
  }
  if (c == 0x7F || c == 8) {
    key = 0x0E08;
    return 1;
  }
  if (c == '\t') {
    key = 0x0F09;
    return 1;
  }
  key = c;
  return 1;
}

void StartTerminalKeyboard() {
  if (!isatty(0) || terminal_raw) return;
  if (tcgetattr(0, &saved_termios) != 0) return;
  termios raw = saved_termios;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_iflag &= ~tcflag_t(ICRNL | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
  terminal_raw = true;
  State().input_is_terminal = 1;
  atexit(RestoreTerminal);
  AddFatalSignalStep(RestoreTerminal);  // tcsetattr is async-signal-safe
}

void RestoreTerminal() {
  if (terminal_raw) tcsetattr(0, TCSANOW, &saved_termios);
  terminal_raw = false;
}

}  // namespace machine
