// Reading the committed soundtrack in the soundtrack tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace soundtrack {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string CommittedSongPath() {
  return std::string(SOURCE_DIR) + "/data/rua-tem.mod";
}

inline std::vector<uint8_t> CommittedSong() {
  return ReadBytes(CommittedSongPath());
}

}  // namespace soundtrack
