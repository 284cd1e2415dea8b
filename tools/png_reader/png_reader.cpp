#include "tools/png_reader/png_reader.h"

#include <png.h>

#include <cstdio>

namespace png_reader {

Picture DecodePng(const std::vector<uint8_t>& bytes) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    picture.error = image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  picture.width = int(image.width);
  picture.height = int(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    picture.error = image.message;
    return picture;
  }
  picture.ok = true;
  return picture;
}

Picture ReadPng(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
  }
  if (bytes.empty()) {
    Picture picture;
    picture.error = "cannot read " + path;
    return picture;
  }
  return DecodePng(bytes);
}

}  // namespace png_reader
