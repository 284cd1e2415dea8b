// Writes the short module of the DOSBox end-to-end checks: one sustained square-wave note (A-2,
// looped 32-byte period) and 24 song positions at speed 1 and 102 ticks a second, so the song
// reaches position 23 (the last part's end) about 14 seconds after it starts.
//   dos_test_module OUT.MOD
#include <cstdio>
#include <exception>
#include <vector>

#include "tools/modwriter/mod_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.MOD\n", argv[0]);
    return 2;
  }
  try {
    modwriter::Module mod;
    mod.title = "dos end-to-end";
    std::vector<int8_t> square(32);
    for (int i = 0; i < 32; ++i) square[i] = i < 16 ? 64 : -64;
    mod.samples[0] = {.name = "square", .data = square, .volume = 64, .loop_start = 0, .loop_length = 32};
    modwriter::Pattern& pattern = mod.patterns.emplace_back();
    pattern.Set(0, 0, "A-2 01 F01").Set(0, 1, "--- 00 FFF");
    mod.orders = std::vector<uint8_t>(24, 0);
    modwriter::SaveMod(mod, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
