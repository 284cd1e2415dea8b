#include "machine/front/window_keys.h"

namespace machine {
namespace {

// USB HID usage codes (SDL's scancodes) of the keys below.
enum Usage : int {
  kA = 4,
  kZ = 29,
  k1 = 30,
  k0 = 39,
  kReturn = 40,
  kEscape,
  kBackspace,
  kTab,
  kSpace,
  kMinus,
  kEquals,
  kLeftBracket,
  kRightBracket,
  kBackslash,
  kNonUsHash,
  kSemicolon,
  kApostrophe,
  kGrave,
  kComma,
  kPeriod,
  kSlash,
  kCapsLock,
  kF1,
  kF12 = 69,
  kPrintScreen,
  kScrollLock,
  kPause,
  kInsert,
  kHome,
  kPageUp,
  kDelete,
  kEnd,
  kPageDown,
  kRight,
  kLeft,
  kDown,
  kUp,
  kNumLock,
  kKpDivide,
  kKpMultiply,
  kKpMinus,
  kKpPlus,
  kKpEnter,
  kKp1,
  kKp0 = 98,
  kKpPeriod,
};

struct Key {
  uint8_t scan;
  char plain, shifted;
};

constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr char kDigitShifted[] = "!@#$%^&*()";

// The typing keys from Return on, in usage order (Return .. Slash).
constexpr Key kTypingKeys[] = {
    {0x1C, '\r', '\r'}, {0x01, 0x1B, 0x1B}, {0x0E, 0x08, 0x08}, {0x0F, '\t', 0},  {0x39, ' ', ' '},
    {0x0C, '-', '_'},   {0x0D, '=', '+'},   {0x1A, '[', '{'},   {0x1B, ']', '}'}, {0x2B, '\\', '|'},
    {0x2B, '\\', '|'},  {0x27, ';', ':'},   {0x28, '\'', '"'},  {0x29, '`', '~'}, {0x33, ',', '<'},
    {0x34, '.', '>'},   {0x35, '/', '?'},
};

// F1..F10 are 3Bh..44h; F11 and F12 came later and sit at 85h and 86h (shifted: 54h.., 87h..).
uint16_t FunctionKey(int index, KeyModifiers m) {
  if (index >= 10) {
    uint8_t base = m.alt ? 0x8B : m.ctrl ? 0x89 : m.shift ? 0x87 : 0x85;
    return uint16_t((base + index - 10) << 8);
  }
  uint8_t base = m.alt ? 0x68 : m.ctrl ? 0x5E : m.shift ? 0x54 : 0x3B;
  return uint16_t((base + index) << 8);
}

// The editing and cursor keys give no character (the BIOS's 00h form of the grey keys).
uint16_t EditingKey(int usage, KeyModifiers m) {
  struct Editing {
    int usage;
    uint8_t scan, with_ctrl;
  };
  constexpr Editing kEditing[] = {
      {kInsert, 0x52, 0x92}, {kHome, 0x47, 0x77},     {kPageUp, 0x49, 0x84}, {kDelete, 0x53, 0x93},
      {kEnd, 0x4F, 0x75},    {kPageDown, 0x51, 0x76}, {kRight, 0x4D, 0x74},  {kLeft, 0x4B, 0x73},
      {kDown, 0x50, 0x91},   {kUp, 0x48, 0x8D},
  };
  for (const Editing& e : kEditing)
    if (e.usage == usage) return uint16_t((m.ctrl ? e.with_ctrl : e.scan) << 8);
  return 0;
}

// The keypad with Num Lock on, as a PC starts.
uint16_t KeypadKey(int usage) {
  constexpr uint8_t kDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  switch (usage) {
    case kKpDivide:
      return 0x352F;
    case kKpMultiply:
      return 0x372A;
    case kKpMinus:
      return 0x4A2D;
    case kKpPlus:
      return 0x4E2B;
    case kKpEnter:
      return 0x1C0D;
    case kKpPeriod:
      return 0x532E;
    case kKp0:
      return uint16_t(kDigitScan[0] << 8 | '0');
    default:
      break;
  }
  if (usage >= kKp1 && usage < kKp0) {
    int digit = usage - kKp1 + 1;
    return uint16_t(kDigitScan[digit] << 8 | ('0' + digit));
  }
  return 0;
}

uint16_t Key(uint8_t scan, char character) {
  return uint16_t(scan << 8 | uint8_t(character));
}

}  // namespace

uint16_t BiosKeyForScancode(int usage, KeyModifiers m) {
  if (usage >= kA && usage <= kZ) {
    int index = usage - kA;
    uint8_t scan = kLetterScan[index];
    if (m.alt) return Key(scan, 0);
    if (m.ctrl) return Key(scan, char(index + 1));
    return Key(scan, char((m.shift ? 'A' : 'a') + index));
  }
  if (usage >= k1 && usage <= k0) {
    int index = usage - k1;  // 1..9, then 0
    uint8_t scan = uint8_t(0x02 + index);
    if (m.alt) return Key(uint8_t(0x78 + index), 0);
    return Key(scan, m.shift ? kDigitShifted[index] : char(index == 9 ? '0' : '1' + index));
  }
  if (usage >= kReturn && usage <= kSlash) {
    const auto& k = kTypingKeys[usage - kReturn];
    if (usage == kTab && m.shift) return 0x0F00;
    return Key(k.scan, m.shift ? k.shifted : k.plain);
  }
  if (usage >= kF1 && usage <= kF1 + 9) return FunctionKey(usage - kF1, m);
  if (usage == kF1 + 10 || usage == kF12) return FunctionKey(usage - kF1, m);
  if (uint16_t key = EditingKey(usage, m)) return key;
  return KeypadKey(usage);
}

}  // namespace machine
