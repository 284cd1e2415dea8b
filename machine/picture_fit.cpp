#include "machine/picture_fit.h"

#include <cstring>

namespace machine {

PictureFit::PictureFit(int scale)
    : scale_(scale),
      width_(scale ? kScannedDots * scale : kScannedDots),
      height_(scale ? 480 * scale : kScannedLines) {}

void PictureFit::Fit(const ScreenImage& image, uint8_t* out, int stride) {
  const int w = width_, h = height_;
  if (source_width_ != image.width) {
    source_x_.resize(size_t(w));
    for (int x = 0; x < w; ++x) source_x_[size_t(x)] = x * image.width / w * 3;
    source_width_ = image.width;
  }
  int previous_y = -1;
  for (int y = 0; y < h; ++y, out += stride) {
    const int line = scale_ ? y * kScannedLines / h : y;
    const int source_y = line * image.height / kScannedLines;
    if (source_y == previous_y) {  // the same source line as the row above
      memcpy(out, out - stride, size_t(w) * 3);
      continue;
    }
    previous_y = source_y;
    const uint8_t* in = &image.rgb[size_t(source_y) * image.width * 3];
    for (int x = 0; x < w; ++x) memcpy(out + x * 3, in + source_x_[size_t(x)], 3);
  }
}

void PictureFit::FitMode13(const VgaState& vga, const uint8_t* video_memory, uint8_t* out,
                           int stride) {
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    const Rgb c = DacColour(vga, uint8_t(i));
    colours[i][0] = c.r;
    colours[i][1] = c.g;
    colours[i][2] = c.b;
  }
  for (int y = 0; y < 200; ++y, out += 2 * stride) {
    const uint8_t* in = video_memory + y * 320;
    uint8_t* dot = out;
    for (int x = 0; x < 320; ++x, dot += 6) {
      memcpy(dot, colours[in[x]], 3);
      memcpy(dot + 3, colours[in[x]], 3);
    }
    memcpy(out + stride, out, size_t(kScannedDots) * 3);
  }
}

}  // namespace machine
