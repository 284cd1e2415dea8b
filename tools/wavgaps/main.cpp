// wavgaps FILE.wav [--song SECONDS]: says how long a recording lasts and warns of gaps of silence
// in it and of a recording longer than its song; scripts/run-dos ends its summary with this.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/program_cli.h"
#include "tools/wavgaps/wav_gaps.h"

namespace {

const program_cli::Help kHelp{
    "wavgaps", "wavgaps FILE.wav [--song SECONDS] [--rate HZ]",
    "Reads a 16-bit PCM WAV and prints its length, then one warning a line: gaps of digital\n"
    "silence inside the sound (50 ms or longer: where a player ran dry), and a recording more\n"
    "than a second longer than the song. Exit status 0 whether or not it warns.",
    "      --song SECONDS   the song's length, for the length check\n"
    "      --rate HZ        the rate when the header gives none (a capture cut short)\n"
    "  -h, --help           this text\n"
    "      --version        the version\n",
    "wavgaps demo-out/dos-run-1/rua-tem.wav --song 180.3"};

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  double song = 0;
  double rate = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    program_cli::AnswerStandardOption(kHelp, arg);
    if (arg == "--song") {
      if (i + 1 >= argc) program_cli::UsageError(kHelp, "--song needs a value");
      char* end = nullptr;
      song = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end || !(song > 0)) program_cli::UsageError(kHelp, "--song needs seconds");
    } else if (arg == "--rate") {
      if (i + 1 >= argc) program_cli::UsageError(kHelp, "--rate needs a value");
      char* end = nullptr;
      rate = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end || !(rate >= 1 && rate <= 1e6) || rate != double(uint32_t(rate)))
        program_cli::UsageError(kHelp, "--rate needs a whole number of Hz");
    } else if (program_cli::LooksLikeOption(arg)) {
      program_cli::UsageError(kHelp, "unknown option " + arg);
    } else if (path.empty()) {
      path = arg;
    } else {
      program_cli::UsageError(kHelp, "more than one file");
    }
  }
  if (path.empty()) program_cli::UsageError(kHelp, "no WAV file");
  wavgaps::Pcm pcm;
  if (const std::string error = wavgaps::ReadWav(path, &pcm, uint32_t(rate)); !error.empty()) {
    std::fprintf(stderr, "wavgaps: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("%.1f s of sound\n", pcm.seconds());
  for (const std::string& line : wavgaps::Warnings(pcm, song)) std::printf("%s\n", line.c_str());
  return 0;
}
