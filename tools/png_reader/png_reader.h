#pragma once
// PNG files decoded by libpng into 8-bit RGB.
#include <cstdint>
#include <string>
#include <vector>

namespace png_reader {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  bool ok = false;
  std::string error;
};

Picture ReadPng(const std::string& path);
Picture DecodePng(const std::vector<uint8_t>& bytes);

}  // namespace png_reader
