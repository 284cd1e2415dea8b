#pragma once
// The screen's picture in a frame of another size, for a video: mode 13h's 320 x 200 pixels and
// text mode's 640 x 400 dots both cover the 640 x 400 dots the VGA scans out; a scale N then makes
// each dot N pixels wide and each scan line 1.2N rows high (640N x 480N square pixels, 4:3), with
// no blending: every pixel of the frame is one pixel of the picture.
#include <cstdint>
#include <vector>

#include "machine/screen_image.h"
#include "machine/vga.h"

namespace machine {

constexpr int kScannedDots = 640, kScannedLines = 400;

class PictureFit {
 public:
  // scale 0: 640 x 400 (stored as 4:3 by the video); 1 to 8: 640N x 480N.
  explicit PictureFit(int scale);
  int width() const { return width_; }
  int height() const { return height_; }

  // `image` as packed RGB rows `stride` bytes apart.
  void Fit(const ScreenImage& image, uint8_t* out, int stride);
  // Mode 13h at scale 0, straight from video memory through the DAC: each pixel two dots wide and
  // two rows high, in the colours RenderScreen gives it (the common case, without a picture first).
  static void FitMode13(const VgaState& vga, const uint8_t* video_memory, uint8_t* out, int stride);

 private:
  int scale_, width_, height_;
  std::vector<int> source_x_;  // for each column of the frame, the byte of its source pixel in a row
  int source_width_ = 0;
};

}  // namespace machine
