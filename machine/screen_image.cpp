#include "machine/screen_image.h"

#include <cstdio>
#include <cstring>

#include "machine/bios_data.h"
#include "machine/machine.h"
#include "machine/output_file.h"
#include "machine/text_font.h"

namespace machine {
namespace {

void Put(ScreenImage& image, int x, int y, Rgb colour) {
  uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
}

ScreenImage RenderText(const VgaState& vga, const uint8_t* text) {
  ScreenImage image{kTextColumns * kGlyphWidth, kTextRows * kGlyphHeight, {}};
  image.rgb.resize(size_t(image.width) * image.height * 3);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const uint8_t* cell = text + (row * kTextColumns + column) * 2;
      uint8_t character = cell[0], attribute = cell[1];
      Rgb fg = TextForeground(vga, attribute), bg = TextBackground(vga, attribute);
      for (int y = 0; y < kGlyphHeight; ++y) {
        uint8_t bits = GlyphRow(character, y);
        for (int x = 0; x < kGlyphWidth; ++x)
          Put(image, column * kGlyphWidth + x, row * kGlyphHeight + y,
              bits & (0x80 >> x) ? fg : bg);
      }
    }
  }
  return image;
}

// The live window renders up to 60 of these a second: pixel by pixel in order, each a copy of its
// palette entry's three levels.
ScreenImage RenderMode13(const VgaState& vga, const uint8_t* pixels) {
  ScreenImage image{320, 200, std::vector<uint8_t>(320 * 200 * 3)};
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    const Rgb c = DacColour(vga, uint8_t(i));
    colours[i][0] = c.r;
    colours[i][1] = c.g;
    colours[i][2] = c.b;
  }
  uint8_t* out = image.rgb.data();
  for (int i = 0; i < 320 * 200; ++i, out += 3) memcpy(out, colours[pixels[i]], 3);
  return image;
}

// --- PNG ---

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256] = {};
  if (!table[1]) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Bits(uint32_t value, int count) {  // least significant bit first
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int length) {  // Huffman codes go most significant bit first
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  void Flush() {
    if (used_) out_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }

 private:
  void Bit(uint32_t bit) {
    current_ |= uint8_t(bit << used_);
    if (++used_ == 8) Flush();
  }
  std::vector<uint8_t>& out_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of deflate.
void Symbol(BitWriter& w, int symbol) {
  if (symbol < 144) {
    w.Code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    w.Code(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    w.Code(symbol - 256, 7);
  } else {
    w.Code(0xC0 + symbol - 280, 8);
  }
}

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Match(BitWriter& w, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  Symbol(w, 257 + l);
  w.Bits(length - kLengthBase[l], kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  w.Code(d, 5);
  w.Bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

// A zlib stream of one fixed-code block. Screens repeat a lot (runs, rows like the one above), so
// the matcher tries the last position with the same three bytes, the pixel before and the row
// above.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int row_bytes) {
  std::vector<uint8_t> out = {0x78, 0x01};
  BitWriter w(out);
  w.Bits(1, 1);  // final block
  w.Bits(1, 2);  // fixed codes
  constexpr int kWindow = 32768, kMaxLength = 258, kHashBits = 15;
  std::vector<int> head(1 << kHashBits, -1);
  auto hash = [&](size_t i) {
    return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & ((1 << kHashBits) - 1);
  };
  size_t n = data.size(), i = 0;
  while (i < n) {
    int best_length = 0, best_distance = 0;
    if (i + 3 <= n) {
      int candidates[3] = {head[hash(i)], int(i) - 3, int(i) - row_bytes};
      for (int c : candidates) {
        if (c < 0 || size_t(c) >= i || int(i) - c > kWindow) continue;
        int length = 0;
        while (length < kMaxLength && i + length < n && data[c + length] == data[i + length])
          ++length;
        if (length > best_length) {
          best_length = length;
          best_distance = int(i) - c;
        }
      }
    }
    if (best_length >= 3) {
      Match(w, best_length, best_distance);
      for (int k = 0; k < best_length; ++k, ++i)
        if (i + 3 <= n) head[hash(i)] = int(i);
    } else {
      Symbol(w, data[i]);
      if (i + 3 <= n) head[hash(i)] = int(i);
      ++i;
    }
  }
  Symbol(w, 256);
  w.Flush();
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(adler >> shift));
  return out;
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  uint32_t length = uint32_t(body.size());
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(length >> shift));
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  uint32_t crc = Crc32(&png[start], png.size() - start);
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
}

void Be32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

}  // namespace

Rgb TextForeground(const VgaState& vga, uint8_t attribute) {
  return DacColour(vga, vga.attribute_palette[attribute & 15]);
}
Rgb TextBackground(const VgaState& vga, uint8_t attribute) {
  return DacColour(vga, vga.attribute_palette[(attribute >> 4) & 7]);
}

uint32_t VideoMemoryStart(uint8_t mode) {
  if (mode == 0x13) return kGraphicsMemory;
  return TextMemoryStart(mode);
}

ScreenImage RenderScreen(const VgaState& vga, const uint8_t* video_memory) {
  return vga.mode == 0x13 ? RenderMode13(vga, video_memory) : RenderText(vga, video_memory);
}

ScreenImage RenderScreen() {
  const VgaState& vga = Vga();
  return RenderScreen(vga, Memory() + VideoMemoryStart(vga.mode));
}

std::vector<uint8_t> EncodePng(const ScreenImage& image) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Be32(header, uint32_t(image.width));
  Be32(header, uint32_t(image.height));
  header.insert(header.end(),
                {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, no interlace
  Chunk(png, "IHDR", header);
  int row_bytes = 1 + image.width * 3;
  std::vector<uint8_t> raw;
  raw.reserve(size_t(row_bytes) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    const uint8_t* row = &image.rgb[size_t(y) * image.width * 3];
    raw.insert(raw.end(), row, row + image.width * 3);
  }
  Chunk(png, "IDAT", Deflate(raw, row_bytes));
  Chunk(png, "IEND", {});
  return png;
}

bool WritePng(const std::string& path, const ScreenImage& image) {
  return WriteWholeFile(path, EncodePng(image)).empty();
}

bool WriteScreenPng(const std::string& path) {
  return WritePng(path, RenderScreen());
}

}  // namespace machine
