// What drawing one picture into the window costs: the picture rendered from video memory, and the VGA's picture (mode 13h's 320 x 200, text
// mode's 640 x 400) scaled into the window's pixels, at the window's starting size and at a
// full-HD screen's. The live window draws up to 62 of them a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "machine/front/window_screen.h"
#include "machine/screen_image.h"
#include "machine/vga.h"

namespace {

machine::ScreenImage Picture(int width, int height) {
  machine::ScreenImage picture{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = uint8_t(i * 7 + i / 960);
  return picture;
}

void BM_ScaleIntoWindow(benchmark::State& state) {
  const machine::ScreenImage picture = Picture(int(state.range(0)), int(state.range(1)));
  const int width = int(state.range(2)), height = int(state.range(3));
  std::vector<uint32_t> pixels(size_t(width) * height);
  for (auto _ : state) {
    machine::ScaleIntoWindow(picture, machine::PictureRectFor(width, height), width, height,
                             pixels.data(), width);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ScaleIntoWindow)
    ->Args({320, 200, 960, 720})
    ->Args({640, 400, 960, 720})
    ->Args({320, 200, 1920, 1080})
    ->Unit(benchmark::kMicrosecond);

// The picture itself, from video memory through the palette, as the window takes it each time.
void BM_RenderMode13(benchmark::State& state) {
  machine::VgaState vga{};
  vga.mode = 0x13;
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) vga.dac[i][c] = uint8_t((i * (c + 1)) & 63);
  std::vector<uint8_t> memory(320 * 200);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i * 13 + i / 320);
  for (auto _ : state) {
    machine::ScreenImage image = machine::RenderScreen(vga, memory.data());
    benchmark::DoNotOptimize(image.rgb.data());
  }
}
BENCHMARK(BM_RenderMode13)->Unit(benchmark::kMicrosecond);

}  // namespace
