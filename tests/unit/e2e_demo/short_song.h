#pragma once
// A short module that reaches position 23 fast, for whole runs of the demonstration in tests:
// 24 positions of 64 rows at speed 1 and 102 ticks per second, about 0.63 s a position.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/modfile/mod_writer.h"

namespace e2e_demo {

inline std::vector<uint8_t> ShortSong() {
  modfile::Module mod;
  std::vector<int8_t> wave(64);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t(i < 32 ? 90 : -90);
  mod.samples[0] = {
      .name = "square", .data = wave, .volume = 40, .loop_start = 0, .loop_length = 64};
  modfile::Pattern& p = mod.patterns.emplace_back();
  p.Set(0, 0, "C-2 01 F01").Set(0, 1, "... .. FFF");
  for (int row = 0; row < 64; row += 4) p.Set(row, 2, row % 8 ? "G-2 01 ..." : "C-3 01 ...");
  mod.orders.assign(24, 0);
  return modfile::WriteMod(mod);
}

// A fresh folder for one test's whole run: the short song as rua-tem.mod, the six parts linked in
// from BIN_DIR, an empty frames/ folder. Named after `purpose` and the test process.
inline std::filesystem::path MakeDemoFolder(const std::string& purpose) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / (purpose + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "frames");
  const std::vector<uint8_t> song = ShortSong();
  std::ofstream(dir / "rua-tem.mod", std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
  for (int n = 1; n <= 6; ++n) {
    const std::string name = std::to_string(n) + ".exe";
    fs::create_symlink(fs::path(BIN_DIR) / name, dir / name);
  }
  return dir;
}

}  // namespace e2e_demo
