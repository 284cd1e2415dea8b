#include "machine/text_font.h"

namespace machine {
namespace {

// The VGA's own font, generated from the font file when the build is configured.
constexpr uint8_t kFont[256][kGlyphHeight] = {
#include "machine/vga_font_8x16.inc"
};

}  // namespace

uint8_t GlyphRow(uint8_t character, int row) {
  return kFont[character][row];
}

}  // namespace machine
