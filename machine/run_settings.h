#pragma once
// The settings of a run: environment variables, each listed once in the table below and read
// only through this module. README's settings list (which `./run --help` prints) must say the
// same names with the same forms; tests/unit/machine/run_settings_test.cpp holds them together.
// A new setting is one line in the table (and its description in README); its users read it
// with Setting("VPC_NAME"), which does not compile for a name the table does not list.
#include <string>

namespace machine {

struct RunSetting {
  const char* name;  // a name ending in "<drive>" stands for one variable a drive letter
  const char* form;  // the values it takes, as README writes them after the '='
};

inline constexpr RunSetting kRunSettings[] = {
    {"VPC_SCREEN", "window|terminal|off"},
    {"VPC_SCREEN_PNG", "FILE"},
    {"VPC_WINDOW_KEEP", "1"},
    {"VPC_FULLSCREEN", "1"},
    {"VPC_SOUND", "device|wav:FILE|device,wav:FILE|none"},
    {"VPC_CLOCK", "live|virtual"},
    {"VPC_FRAMES_DIR", "DIR"},
    {"VPC_RUN_STATS", "FILE"},
    {"VPC_CUE_LOG", "FILE"},
    {"VPC_KEY_LOG", "FILE"},
    {"VPC_REPLAY", "FILE"},
    {"VPC_AT", "SECONDS|part:N|order:N"},
    {"VPC_UNTIL", "SECONDS|part:N|order:N"},
    {"VPC_KEY", "K"},
    {"VPC_TIMELINE_LOG", "FILE"},
    {"VPC_VIDEO", "FILE"},
    {"VPC_VIDEO_SCALE", "N"},
    {"VPC_VIDEO_QUALITY", "lossless|share"},
    {"VPC_MOUNT_<drive>", "DIR"},
};

constexpr bool SameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

constexpr bool ListedSetting(const char* name) {
  for (const RunSetting& setting : kRunSettings)
    if (SameText(setting.name, name)) return true;
  return false;
}

// The name of a listed setting; a name missing from kRunSettings stops the compilation here.
struct SettingName {
  consteval SettingName(const char* listed) : name(listed) {
    if (!ListedSetting(listed)) throw "not in kRunSettings (machine/run_settings.h)";
  }
  const char* name;
};

// The setting's value; "" when it is unset or empty.
std::string Setting(SettingName name);
// The value of one drive's variable of a family like VPC_MOUNT_<drive> (VPC_MOUNT_D for 'D').
std::string DriveSetting(SettingName family, char drive);
// That variable's name, for messages.
std::string DriveSettingName(SettingName family, char drive);

}  // namespace machine
