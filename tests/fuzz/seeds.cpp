// fuzz_seeds FOLDER: writes the seed corpus of every fuzz target into FOLDER/<target>/.
//
// mod_player: small valid modules of every tag and of the 15-sample form, each with cells that
// use every effect, at the module's start tempo and at a fast one (so that a second of playback
// passes many rows), plus a few that bend the header (a pattern number 255, a song length above
// 128, an overlong sample, a file cut short). The other targets get the examples their behaviour
// is known by.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gf1_program.h"
#include "player/gf1/card.h"
#include "tools/modfile/mod_writer.h"

namespace {

namespace fs = std::filesystem;

void Save(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Save(const fs::path& folder, const std::string& name, const std::string& text) {
  Save(folder, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Cells that between them use every effect and extended effect, with notes and samples.
const char* const kCells[] = {
    "C-2 01 000", "D-2 02 047", "E-2 01 102", "F-2 03 203", "G-2 02 305", "A-2 01 4A4",
    "--- 00 503", "--- 00 630", "B-2 02 744", "C-3 01 910", "--- 00 A0F", "--- 00 AF0",
    "--- 00 C20", "C-1 03 E11", "--- 00 E21", "--- 00 E31", "--- 00 E41", "D-1 01 E52",
    "--- 00 E60", "--- 00 E62", "--- 00 E71", "E-1 02 E93", "--- 00 EA2", "--- 00 EB2",
    "F-1 01 EC2", "G-1 03 ED2", "--- 00 EE1", "A-1 02 807", "--- 00 E01", "B-1 01 300",
    "C#2 02 400", "--- 02 000",
};
constexpr int kCellCount = int(sizeof kCells / sizeof kCells[0]);

std::vector<int8_t> Wave(size_t length, int period, int amplitude) {
  std::vector<int8_t> data(length);
  for (size_t i = 0; i < length; ++i)
    data[i] = int8_t(int(i) % period < period / 2 ? amplitude : -amplitude);
  return data;
}

modfile::Module EffectsModule(const std::string& tag, bool fast) {
  modfile::Module mod;
  mod.title = "seed " + tag;
  mod.tag = tag;
  mod.samples[0] = {.name = "square", .data = Wave(64, 16, 90), .volume = 48};
  mod.samples[1] = {.name = "loop",
                    .data = Wave(48, 8, 60),
                    .volume = 64,
                    .finetune = 3,
                    .loop_start = 16,
                    .loop_length = 32};
  mod.samples[2] = {.name = "low",
                    .data = Wave(40, 20, 100),
                    .volume = 20,
                    .finetune = 12,
                    .loop_start = 8,
                    .loop_length = 24};
  int channels = mod.Channels();
  for (int p = 0; p < 2; ++p) {
    modfile::Pattern& pattern = mod.patterns.emplace_back(channels);
    for (int row = 0; row < 24; ++row)
      for (int c = 0; c < channels; ++c)
        pattern.Set(row, c, kCells[(p * 24 * channels + row * channels + c) % kCellCount]);
    if (fast) pattern.Set(0, 0, "C-2 01 F02").Set(0, 1, "--- 00 FFF");
    pattern.Set(24, 0, p == 0 ? "--- 00 D05" : "--- 00 B00");
  }
  mod.orders = {0, 1, 0};
  return mod;
}

void ModuleSeeds(const fs::path& folder) {
  const std::pair<std::string, std::string> kTags[] = {
      {"M.K.", "mk"},   {"FLT4", "flt4"}, {"6CHN", "6chn"},
      {"8CHN", "8chn"}, {"OCTA", "octa"}, {"", "15"},
  };
  for (const auto& [tag, name] : kTags) {
    Save(folder, name + ".mod", modfile::WriteMod(EffectsModule(tag, false)));
    Save(folder, name + "-fast.mod", modfile::WriteMod(EffectsModule(tag, true)));
  }
  // Headers bent after writing; the files then end before what their headers promise.
  modfile::Module mod = EffectsModule("M.K.", true);
  modfile::Layout layout = modfile::LayoutOf(mod);
  std::vector<uint8_t> bytes = modfile::WriteMod(mod);
  std::vector<uint8_t> bent = bytes;
  bent[layout.order_table + 2] = 255;
  Save(folder, "pattern-255.mod", bent);
  bent = bytes;
  bent[layout.song_length] = 200;
  bent[layout.song_length + 1] = 130;
  Save(folder, "song-length-200.mod", bent);
  bent = bytes;
  bent[layout.sample_headers + 22] = 0xFF;  // sample 1: 65535 words
  bent[layout.sample_headers + 23] = 0xFF;
  Save(folder, "long-sample.mod", bent);
  Save(folder, "cut-short.mod", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1100));
  modfile::Module eight = EffectsModule("8CHN", false);
  bent = modfile::WriteMod(eight);
  bent[modfile::LayoutOf(eight).order_table + 3] = 255;
  Save(folder, "8chn-pattern-255.mod", bent);
}

void Gf1Seeds(const fs::path& folder) {
  using namespace gf1_program;
  using player::gf1::AddressHighForm;
  using player::gf1::AddressLowForm;
  constexpr uint8_t kMixPort = 0x00, kDramPort = 0x17;
  auto start = [](std::vector<uint8_t>& p, uint8_t voices) {
    Set8(p, 0, 0x4C, 0x03);   // run, DACs on
    Out8(p, kMixPort, 0x00);  // line output on
    Set8(p, 0, 0x0E, uint8_t(0xC0 | (voices - 1)));
    Set16(p, 0, 0x43, 0);
    Set8(p, 0, 0x44, 0);
    for (int i = 0; i < 24; ++i) Out8(p, kDramPort, uint8_t(i * 11));
  };
  auto voice = [](std::vector<uint8_t>& p, uint8_t v, uint32_t begin, uint32_t end, uint8_t mode) {
    Set16(p, v, 0x01, 0x0400 + v * 64);
    Set16(p, v, 0x02, AddressHighForm(begin));
    Set16(p, v, 0x03, AddressLowForm(begin));
    Set16(p, v, 0x04, AddressHighForm(end));
    Set16(p, v, 0x05, AddressLowForm(end));
    Set16(p, v, 0x0A, AddressHighForm(begin));
    Set16(p, v, 0x0B, AddressLowForm(begin));
    Set16(p, v, 0x09, 0xE000);
    Set8(p, v, 0x0C, uint8_t(v % 16));
    Set8(p, v, 0x00, mode);
  };
  std::vector<uint8_t> p;
  start(p, 14);
  voice(p, 0, 0, 20, 0x08);  // looped
  Render(p, 255);
  Advance(p, 255);
  Save(folder, "looped-voice", p);

  p.clear();
  start(p, 32);
  for (uint8_t v = 0; v < 32; ++v) voice(p, v, v, 22, uint8_t(v & 1 ? 0x18 : 0x00));
  Set8(p, 3, 0x06, 0x3F);  // a volume ramp up and one down
  Set8(p, 3, 0x07, 0x10);
  Set8(p, 3, 0x08, 0xF0);
  Set8(p, 3, 0x0D, 0x00);
  Set8(p, 4, 0x06, 0x81);
  Set8(p, 4, 0x07, 0x10);
  Set8(p, 4, 0x08, 0xF0);
  Set8(p, 4, 0x0D, 0x58);
  Render(p, 200);
  Advance(p, 100);
  Set8(p, 0, 0x0E, 0xC0 | 19);
  Advance(p, 100);
  Save(folder, "all-voices-and-ramps", p);

  p.clear();
  start(p, 20);
  voice(p, 5, 2, 20, 0x4C);  // 16-bit wave, looped, backwards
  Render(p, 50);
  Set8(p, 0, 0x4C, 0x00);  // back into reset
  Render(p, 10);
  Save(folder, "wide-backwards-then-reset", p);
}

void TextSeeds(const fs::path& folder, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) Save(folder, "seed-" + std::to_string(i), texts[i]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  fs::path out = argv[1];
  ModuleSeeds(out / "mod_player");
  Gf1Seeds(out / "gf1_registers");
  TextSeeds(out / "handshake",
            {"CCWBTFMJJPI 536870912", "  CCWBTFMJJPI -1879048192", "ccwbtfmjjpi 536870912",
             "CCWBTFMJJPI", "CCWBTFMJJPI abc", "CCWBTFMJJPI $1F",
             "\tCCWBTFMJJPI\x01"
             "42 more",
             "other CCWBTFMJJPI 5", "CCWBTFMJJPI 2147483648"});
  TextSeeds(out / "conversions", {"2",           "1F",        "ff",
                                  "G",           "1G",        "",
                                  "FFFFFFFF",    "100000000", "536870912",
                                  "-1879048192", "  42",      "$1F",
                                  "42 ",         "abc",       "2147483648",
                                  "-2147483648", "$FFFFFFFF", "$100000000",
                                  "+7",          "-$1",       "\x84\x86\x94\x82\x81"});
  TextSeeds(out / "path_split",
            {"C:\\demo\\launch.exe", "AllocMem", "A:x", "archive.tar.gz", "longfilename.txt",
             "d:\\code\\data\\sable\\rua-tem.mod", "\\\\..\\.x",
             "c:", std::string(80, 'd') + "\\" + std::string(12, 'n') + ".extension"});
  printf("seeds written to %s\n", out.c_str());
  return 0;
}
