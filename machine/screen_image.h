#pragma once
// Pictures of the virtual screen as a person would see it: the current mode's memory through the
// DAC's colours, and PNG files of them.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/vga.h"

namespace machine {

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height pixels, 3 bytes each, rows from the top
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
  friend bool operator==(const ScreenImage&, const ScreenImage&) = default;
};

// Text modes: 80 x 25 cells of 8 x 16 pixels (640 x 400), the blink bit read as no blink.
// Mode 13h: 320 x 200, one pixel per byte.
ScreenImage RenderScreen();
// The same for a screen state kept elsewhere: `video_memory` holds the mode's video memory from
// VideoMemoryStart on (kVideoMemoryShown bytes are read at most).
ScreenImage RenderScreen(const VgaState& vga, const uint8_t* video_memory);
uint32_t VideoMemoryStart(uint8_t mode);
constexpr uint32_t kVideoMemoryShown = 320 * 200;

// The text cell colours as shown: foreground and background of an attribute byte.
Rgb TextForeground(const VgaState& vga, uint8_t attribute);
Rgb TextBackground(const VgaState& vga, uint8_t attribute);

// PNG, 8-bit RGB, compressed with fixed-code deflate. WritePng reports failure by its result.
std::vector<uint8_t> EncodePng(const ScreenImage& image);
bool WritePng(const std::string& path, const ScreenImage& image);
bool WriteScreenPng(const std::string& path);  // RenderScreen, then WritePng

}  // namespace machine
