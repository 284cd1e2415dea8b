// The run's settings have one list: the table in machine/run_settings.h. README's settings list
// (what `./run --help` prints) says exactly the table's names and forms, every listed setting has a
// reader, and no code reads a VPC_ setting past the module.
#include "machine/run_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> TableSettings() {
  std::map<std::string, std::string> table;
  for (const machine::RunSetting& setting : machine::kRunSettings) {
    EXPECT_TRUE(table.emplace(setting.name, setting.form).second) << setting.name << " twice";
  }
  return table;
}

// README's "Settings and exit statuses" section, up to the next heading.
std::string ReadmeSettingsSection() {
  const std::string readme = FileText(fs::path(SOURCE_DIR) / "README.md");
  const size_t start = readme.find("\n## Settings and exit statuses\n");
  EXPECT_NE(start, std::string::npos) << "README has no settings section";
  if (start == std::string::npos) return "";
  const size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The host program's sources: what the run's processes are built from.
std::vector<fs::path> HostSources() {
  std::vector<fs::path> files;
  for (const char* dir : {"machine", "host_launch", "platform", "parts", "launcher", "player",
                          "screen", "util", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / dir)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
    }
  }
  EXPECT_GT(files.size(), 50u) << "the sources were not found under " << SOURCE_DIR;
  return files;
}

std::string Relative(const fs::path& path) {
  return fs::relative(path, SOURCE_DIR).string();
}

TEST(RunSettings, ReadmeListsExactlyTheTablesSettingsWithTheirForms) {
  const std::string section = ReadmeSettingsSection();
  const std::regex named("`(VPC_[A-Za-z_<>]+)=([^`]*)`");
  std::map<std::string, std::string> listed;
  for (std::sregex_iterator it(section.begin(), section.end(), named), end; it != end; ++it) {
    const auto [entry, fresh] = listed.emplace((*it)[1].str(), (*it)[2].str());
    EXPECT_TRUE(fresh || entry->second == (*it)[2].str())
        << entry->first << " is listed with two forms: " << entry->second << ", " << (*it)[2];
  }
  const auto table = TableSettings();
  for (const auto& [name, form] : table) {
    auto found = listed.find(name);
    if (found == listed.end()) {
      ADD_FAILURE() << name
                    << " is read (machine/run_settings.h) but not in README's settings list";
    } else {
      EXPECT_EQ(found->second, form) << name << ": README and machine/run_settings.h disagree";
    }
  }
  for (const auto& [name, form] : listed) {
    EXPECT_TRUE(table.count(name))
        << name << " is in README's settings list but not read (not in machine/run_settings.h)";
  }
}

TEST(RunSettings, RunHelpPrintsEverySetting) {
  const std::string command = std::string("'") + SOURCE_DIR + "/run' --help";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string help;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) help.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << help;
  for (const auto& [name, form] : TableSettings()) {
    EXPECT_NE(help.find(name + "=" + form), std::string::npos)
        << "./run --help does not say " << name << "=" << form;
  }
}

TEST(RunSettings, NoCodeReadsASettingPastTheModule) {
  const std::regex read("getenv\\s*\\(([^;]*)");
  for (const fs::path& file : HostSources()) {
    if (Relative(file) == "machine/run_settings.cpp") continue;
    const std::string text = FileText(file);
    for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it) {
      EXPECT_EQ((*it)[1].str().find("VPC_"), std::string::npos)
          << Relative(file) << " reads " << (*it)[1] << " itself: list it in machine/run_settings.h"
          << " and README, and read it with machine::Setting";
    }
  }
}

TEST(RunSettings, EveryListedSettingHasAReader) {
  const std::regex use("Setting\\s*\\(\\s*\"(VPC_[A-Za-z_<>]+)\"");
  std::set<std::string> used;
  for (const fs::path& file : HostSources()) {
    const std::string text = FileText(file);
    for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it)
      used.insert((*it)[1].str());
  }
  for (const auto& [name, form] : TableSettings())
    EXPECT_TRUE(used.count(name)) << name << " is listed but nothing reads it";
}

TEST(RunSettings, ASettingsValueIsTheVariablesOrEmpty) {
  unsetenv("VPC_CUE_LOG");
  EXPECT_EQ(machine::Setting("VPC_CUE_LOG"), "");
  setenv("VPC_CUE_LOG", "", 1);
  EXPECT_EQ(machine::Setting("VPC_CUE_LOG"), "");
  setenv("VPC_CUE_LOG", "cues.txt", 1);
  EXPECT_EQ(machine::Setting("VPC_CUE_LOG"), "cues.txt");
  unsetenv("VPC_CUE_LOG");
}

TEST(RunSettings, ADrivesSettingIsTheFamilysNameWithItsLetter) {
  setenv("VPC_MOUNT_D", "/srv/demo", 1);
  unsetenv("VPC_MOUNT_G");
  EXPECT_EQ(machine::DriveSettingName("VPC_MOUNT_<drive>", 'D'), "VPC_MOUNT_D");
  EXPECT_EQ(machine::DriveSetting("VPC_MOUNT_<drive>", 'D'), "/srv/demo");
  EXPECT_EQ(machine::DriveSetting("VPC_MOUNT_<drive>", 'G'), "");
  unsetenv("VPC_MOUNT_D");
}

}  // namespace
