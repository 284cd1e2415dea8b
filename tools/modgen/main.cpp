// modgen OUT.mod: writes the demonstration's soundtrack.
#include <cstdio>
#include <exception>

#include "tools/modgen/composition.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: modgen OUT.mod\n");
    return 2;
  }
  try {
    modwriter::SaveMod(modgen::Compose(), argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
