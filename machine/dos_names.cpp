#include "machine/dos_names.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace machine {
namespace {

constexpr size_t kBaseChars = 8;
constexpr size_t kExtensionChars = 3;
constexpr size_t kAliasBaseChars = 6;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

bool DosCharacter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

bool AllDosCharacters(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return DosCharacter(c); });
}

// The characters of `text` an alias may hold: upper case; blanks and dots left out; a character
// DOS refuses, or a whole multi-byte character, becomes '_'.
std::string AliasCharacters(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == ' ' || c == '.' || (c >= 0x80 && c < 0xC0)) continue;
    out += DosCharacter(c) ? char(c) : '_';
  }
  return Upper(out);
}

}  // namespace

std::string DosName(const std::string& name) {
  std::string upper = Upper(name);
  size_t dot = upper.find('.');
  std::string base = upper.substr(0, std::min(dot, kBaseChars));
  if (dot == std::string::npos) return base;
  std::string extension = upper.substr(dot + 1, kExtensionChars);
  return extension.empty() ? base : base + "." + extension;
}

bool IsDosName(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseChars || !AllDosCharacters(base)) return false;
  if (dot == std::string::npos) return true;
  const std::string extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kExtensionChars && AllDosCharacters(extension);
}

std::vector<std::string> DosNamesOfFolder(const std::vector<std::string>& entries) {
  std::vector<std::string> names(entries.size());
  std::set<std::string> taken;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!IsDosName(entries[i])) continue;
    const std::string upper = Upper(entries[i]);
    if (taken.insert(upper).second) names[i] = upper;  // else a case twin: it gets an alias
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!names[i].empty()) continue;
    const std::string& entry = entries[i];
    const size_t dot = entry.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    std::string base = AliasCharacters(has_extension ? entry.substr(0, dot) : entry);
    std::string extension =
        has_extension ? AliasCharacters(entry.substr(dot + 1)).substr(0, kExtensionChars) : "";
    if (base.empty()) base = "_";
    for (unsigned number = 1;; ++number) {
      const std::string tail = "~" + std::to_string(number);
      const size_t room = std::min(kAliasBaseChars, kBaseChars - tail.size());
      std::string alias = base.substr(0, room) + tail;
      if (!extension.empty()) alias += "." + extension;
      if (taken.insert(alias).second) {
        names[i] = alias;
        break;
      }
    }
  }
  return names;
}

}  // namespace machine
