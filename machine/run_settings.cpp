#include "machine/run_settings.h"

#include <cstdlib>

namespace machine {

std::string Setting(SettingName name) {
  const char* value = getenv(name.name);
  return value ? value : "";
}

std::string DriveSettingName(SettingName family, char drive) {
  std::string name = family.name;
  const std::string placeholder = "<drive>";
  const size_t at = name.rfind(placeholder);
  if (at == std::string::npos || at + placeholder.size() != name.size()) return name;
  return name.replace(at, placeholder.size(), 1, drive);
}

std::string DriveSetting(SettingName family, char drive) {
  const char* value = getenv(DriveSettingName(family, drive).c_str());
  return value ? value : "";
}

}  // namespace machine
