// Writes the short modules of the DOSBox end-to-end checks, 24 song positions at speed 1 and 102
// ticks a second, so the song reaches position 23 (the last part's end) about 14 seconds after it
// starts on a machine fast enough for it:
//   dos_test_module OUT.MOD                   one sustained square-wave note (A-2, looped 32-byte
//                                             period) on channel 1
//   dos_test_module --eight-channels OUT.MOD  the heaviest work for the player: eight channels
//                                             that each start a note of another sample on every
//                                             row, so every tick restarts all eight voices
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tools/modfile/mod_writer.h"

namespace {

std::vector<int8_t> Square(int period) {
  std::vector<int8_t> wave(static_cast<size_t>(period));
  for (int i = 0; i < period; ++i) wave[static_cast<size_t>(i)] = i < period / 2 ? 64 : -64;
  return wave;
}

modfile::Module OneNote() {
  modfile::Module mod;
  mod.title = "dos end-to-end";
  mod.samples[0] = {
      .name = "square", .data = Square(32), .volume = 64, .loop_start = 0, .loop_length = 32};
  modfile::Pattern& pattern = mod.patterns.emplace_back();
  pattern.Set(0, 0, "A-2 01 F01").Set(0, 1, "--- 00 FFF");
  mod.orders = std::vector<uint8_t>(24, 0);
  return mod;
}

modfile::Module EightChannels() {
  modfile::Module mod;
  mod.title = "dos eight channels";
  mod.tag = "8CHN";
  mod.samples[0] = {
      .name = "square", .data = Square(32), .volume = 40, .loop_start = 0, .loop_length = 32};
  mod.samples[1] = {
      .name = "wide", .data = Square(64), .volume = 24, .loop_start = 0, .loop_length = 64};
  modfile::Pattern& pattern = mod.patterns.emplace_back(8);
  const char* notes[] = {"C-2", "E-2", "G-2", "C-3"};
  for (int row = 0; row < 64; ++row) {
    for (int channel = 0; channel < 8; ++channel) {
      int turn = row + channel;
      pattern.Set(row, channel, std::string(notes[turn % 4]) + (turn % 2 ? " 01 000" : " 02 000"));
    }
  }
  pattern.Set(0, 0, "C-2 02 F01").Set(0, 1, "E-2 01 FFF");
  mod.orders = std::vector<uint8_t>(24, 0);
  return mod;
}

}  // namespace

int main(int argc, char** argv) {
  bool eight = argc == 3 && std::strcmp(argv[1], "--eight-channels") == 0;
  if (argc != 2 && !eight) {
    std::fprintf(stderr, "usage: %s [--eight-channels] OUT.MOD\n", argv[0]);
    return 2;
  }
  try {
    modfile::SaveMod(eight ? EightChannels() : OneNote(), argv[argc - 1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
