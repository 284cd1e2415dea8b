// corpus_check play|refuse FILE BIN_DIR: one module of the third-party corpus through the tools.
//
// play: modtrace runs its interrupts and modrender renders one pass, both with exit status 0, in
// bounded time; every frame modrender reports reaches its output (the WAV stream holds exactly
// the frames the summary gives); and the song's length is within 2 % of openmpt123's, or the
// difference is explained: a left-out effect that changes the length (modrender's note), or the
// player's tempo rule (floor(2 * tempo / 5) ticks a second, so slow by up to the tempos' ratio).
// refuse: both tools refuse the file with exit status 1 and the same words.
// Prints one line saying what it found; exit status 0 when the module passes.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tools/modrender/left_out_effects.h"
#include "tools/modrender/module_file.h"

namespace {

constexpr double kTolerance = 0.02;
constexpr int kTraceInterrupts = 3000;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Run {
  int status;
  std::string out, err;
};

// Runs a shell command line (bash, pipefail) with a time limit; standard output and error kept.
Run Shell(const std::string& command, int seconds, const std::string& folder) {
  const std::string out = folder + "/out", err = folder + "/err";
  const std::string line = "timeout " + std::to_string(seconds) + " bash -o pipefail -c " +
                           Quote(command) + " >" + out + " 2>" + err + " </dev/null";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Read(out), Read(err)};
}

double Seconds(const std::string& clock) {  // "M:SS.mmm"
  const size_t colon = clock.find(':');
  return std::stod(clock.substr(0, colon)) * 60 + std::stod(clock.substr(colon + 1));
}

// The slowest the tempo rule makes the song: the largest ratio of 2 * tempo / 5 to its floor over
// the tempo commands in the patterns the song plays.
double TempoRuleFactor(const std::vector<uint8_t>& bytes, const modrender::ModuleFacts& f) {
  const size_t orders = 20 + size_t(f.samples) * 30 + 2;
  std::set<int> played;
  for (int i = 0; i < f.song_length; ++i) played.insert(bytes[orders + size_t(i)]);
  const size_t pattern_bytes = 64 * size_t(f.channels) * 4;
  double factor = 1;
  for (int p : played) {
    const size_t start = f.pattern_data + size_t(p) * pattern_bytes;
    for (size_t at = start; at < start + pattern_bytes; at += 4) {
      const int tempo = bytes[at + 3];
      if ((bytes[at + 2] & 0x0F) != 0xF || tempo < 32) continue;
      factor = std::max(factor, (2.0 * tempo / 5) / std::floor(2.0 * tempo / 5));
    }
  }
  return factor;
}

int Refuse(const std::string& file, const std::string& bin, const std::string& folder) {
  std::string said[2];
  const char* tools[] = {"modtrace", "modrender"};
  for (int i = 0; i < 2; ++i) {
    const std::string tool = tools[i];
    const Run r = Shell(Quote(bin + "/" + tool) + " " + Quote(file) +
                            (tool == "modrender" ? " -o " + Quote(folder + "/x.wav") : ""),
                        60, folder);
    if (r.status != 1) {
      std::printf("%s: %s exits with %d, not 1: %s\n", file.c_str(), tool.c_str(), r.status,
                  r.err.c_str());
      return 1;
    }
    said[i] = r.err.substr(std::min(r.err.size(), tool.size() + 2 + file.size() + 2));
  }
  if (said[0] != said[1]) {
    std::printf("%s: modtrace says %s but modrender %s", file.c_str(), said[0].c_str(),
                said[1].c_str());
    return 1;
  }
  std::printf("%s: refused: %s", file.c_str(), said[0].c_str());
  return 0;
}

int Play(const std::string& file, const std::string& bin, const std::string& folder) {
  const modrender::ModuleFile module = modrender::ReadModuleFile(file);
  if (!module.error.empty()) {
    std::printf("%s: refused: %s\n", file.c_str(), module.error.c_str());
    return 1;
  }
  const Run trace = Shell(Quote(bin + "/modtrace") + " " + Quote(file) + " -n " +
                              std::to_string(kTraceInterrupts) + " | wc -l",
                          120, folder);
  if (trace.status != 0 || std::stol(trace.out) == 0) {
    std::printf("%s: modtrace exits with %d: %s\n", file.c_str(), trace.status, trace.err.c_str());
    return 1;
  }
  // The card's own rate: no resampling, the fastest render.
  const Run render = Shell(
      Quote(bin + "/modrender") + " " + Quote(file) + " -o - --card-rate | wc -c", 600, folder);
  std::smatch m;
  if (render.status != 0 ||
      !std::regex_search(render.err, m, std::regex(R"(wrote -: (\d+:\d+\.\d+), (\d+) frames)"))) {
    std::printf("%s: modrender exits with %d: %s\n", file.c_str(), render.status,
                render.err.c_str());
    return 1;
  }
  const double ours = Seconds(m[1]);
  const unsigned long long frames = std::stoull(m[2]);
  if (std::stoull(render.out) != 44 + 4 * frames) {
    std::printf("%s: the WAV stream holds %s bytes, not the %llu frames reported\n", file.c_str(),
                render.out.c_str(), frames);
    return 1;
  }

  // The first subsong: the song from position 0 until it comes round, as modrender plays it (a
  // module holding several songs has its others after a jump back).
  const Run info = Shell("openmpt123 --info --subsong 0 " + Quote(file), 60, folder);
  if (!std::regex_search(info.out, m, std::regex(R"(Duration\.*: (\d+):(\d+\.\d+))"))) {
    std::printf("%s: %.3f s; openmpt123 gives no duration (%d)\n", file.c_str(), ours, info.status);
    return 1;
  }
  const double theirs = std::stod(m[1]) * 60 + std::stod(m[2]);
  const double off = theirs > 0 ? ours / theirs - 1 : 1;
  std::printf("%s: %.3f s, openmpt123 %.3f s (%+.2f %%)", file.c_str(), ours, theirs, off * 100);
  if (std::abs(off) <= kTolerance) {
    std::printf(", within 2 %%\n");
    return 0;
  }
  for (const auto& e : modrender::LeftOutEffects(module.bytes, module.check.facts)) {
    if (e.changes_length) {
      std::printf(", explained: the player leaves out %s\n", e.name.c_str());
      return 0;
    }
  }
  const double factor = TempoRuleFactor(module.bytes, module.check.facts);
  if (off > 0 && ours / theirs <= factor * (1 + kTolerance)) {
    std::printf(", explained by the tempo rule (up to %+.2f %%)\n", (factor - 1) * 100);
    return 0;
  }
  std::printf(", unexplained\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: corpus_check play|refuse FILE BIN_DIR\n");
    return 2;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "corpus_check.XXXXXX").string();
  if (!mkdtemp(folder.data())) return 2;
  const std::string mode = argv[1];
  const int result =
      mode == "refuse" ? Refuse(argv[2], argv[3], folder) : Play(argv[2], argv[3], folder);
  std::filesystem::remove_all(folder);
  return result;
}
