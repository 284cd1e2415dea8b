// write_short_song FILE: writes the short song of the whole-run tests (short_song.h), for tests
// that run the demonstration from a script.
#include <cstdio>
#include <fstream>

#include "tests/unit/e2e_demo/short_song.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: write_short_song FILE\n");
    return 2;
  }
  const std::vector<uint8_t> song = e2e_demo::ShortSong();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
  return out.good() ? 0 : 1;
}
