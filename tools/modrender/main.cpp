// modrender FILE.mod -o OUT.wav [--seconds N] [--rate HZ | --card-rate] [--quiet]
//
// Plays a MOD with the real player on a virtual PC and writes what the virtual GF1 makes of it to
// a WAV file (16-bit stereo, 44100 Hz unless told otherwise), as fast as the machine allows: one
// pass through the song (it stops where the song first comes back to a position it has played),
// or the given number of seconds. A progress bar goes to a terminal on standard error, a summary
// of what was played to standard output (standard error when the WAV goes there, with -o -), and
// once a note of the effects the player leaves out. A file the player cannot read as meant is
// refused with one line on standard error, exit status 1, and no WAV file is left behind; the
// output is written as machine/output_file.h says (never over the input).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/gf1/gf1.h"
#include "machine/sound/wav_writer.h"
#include "platform/host/program_cli.h"
#include "tools/modrender/left_out_effects.h"
#include "tools/modrender/module_check.h"
#include "tools/modrender/module_file.h"
#include "tools/modrender/render.h"
#include "tools/modrender/wav_sink.h"

namespace {

constexpr program_cli::Help kHelp = {
    "modrender", "modrender FILE.mod -o OUT.wav [--seconds N] [--rate HZ | --card-rate] [--quiet]",
    "Plays a MOD with the real player on a virtual PC and writes what the virtual GF1 makes of it\n"
    "to a WAV file: one pass through the song, or the given number of seconds. A regular file is\n"
    "replaced only when complete; a FIFO, a device or '-' (standard output) gets a streamed WAV.",
    "  -o, --output OUT     the WAV file ('-': standard output; the summary then goes to\n"
    "                       standard error)\n"
    "      --seconds N      render N seconds from the first row, whatever the song does\n"
    "      --rate HZ        the WAV's rate, 8000 to 192000 (default 44100)\n"
    "      --card-rate      the card's own rate (617400 / active voices), not resampled\n"
    "  -q, --quiet          no progress, summary or notes\n",
    "modrender song.mod -o song.wav --seconds 30"};
constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 192000;
constexpr double kLongestSeconds = 24 * 3600;
constexpr int kBarWidth = 30;

struct Options {
  std::string input, output;
  double seconds = 0;
  uint32_t rate = machine::Gf1WavWriter::kDefaultRate;  // 0: the card's own
  bool quiet = false;
};

[[noreturn]] void Usage(const std::string& problem) {
  program_cli::UsageError(kHelp, problem);
}

double Number(const char* option, const char* text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (end == text || *end != 0 || errno != 0) Usage(std::string(option) + " needs a number");
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool rate_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    program_cli::AnswerStandardOption(kHelp, arg);
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "-o" || arg == "--output") {
      o.output = value();
    } else if (arg == "--seconds") {
      o.seconds = Number("--seconds", value());
      if (!(o.seconds > 0 && o.seconds <= kLongestSeconds))
        Usage("--seconds must lie in (0, 86400]");
    } else if (arg == "--rate") {
      if (rate_given) Usage("give --rate or --card-rate once");
      const double rate = Number("--rate", value());
      if (rate != double(uint32_t(rate)) || rate < kLowestRate || rate > kHighestRate)
        Usage("--rate must be a whole number of Hz from 8000 to 192000");
      o.rate = uint32_t(rate);
      rate_given = true;
    } else if (arg == "--card-rate") {
      if (rate_given) Usage("give --rate or --card-rate once");
      o.rate = 0;
      rate_given = true;
    } else if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
    } else if (program_cli::LooksLikeOption(arg)) {
      Usage("unknown option " + arg);
    } else if (o.input.empty()) {
      o.input = arg;
    } else {
      Usage("more than one module file");
    }
  }
  if (o.input.empty()) Usage("no module file");
  if (o.output.empty()) Usage("no output file (-o OUT.wav)");
  // Binary sound on a terminal would only garble it.
  if (o.output == "-" && isatty(STDOUT_FILENO))
    Usage("standard output is a terminal: not writing a WAV there (redirect it, or -o OUT.wav)");
  return o;
}

volatile std::sig_atomic_t stop_requested = 0;
void RequestStop(int) {
  stop_requested = 1;
}

int Fail(const Options& o, const std::string& why) {
  std::fprintf(stderr, "modrender: %s: %s\n", o.input.c_str(), why.c_str());
  return 1;
}

// `why` names the output file itself.
int FailOutput(const std::string& why) {
  std::fprintf(stderr, "modrender: %s\n", why.c_str());
  return 1;
}

std::string Clock(double seconds) {
  const long ms = long(seconds * 1000 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%03ld", ms / 60000, ms / 1000 % 60, ms % 1000);
  return text;
}

// Positions from 1 as runs: "1-11, 14, 12-13".
std::string Runs(const std::vector<int>& positions) {
  std::string out;
  for (size_t i = 0; i < positions.size();) {
    size_t j = i;
    while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(positions[i] + 1);
    if (j > i) out += "-" + std::to_string(positions[j] + 1);
    i = j + 1;
  }
  return out.empty() ? "none" : out;
}

class ProgressBar {
 public:
  ProgressBar(bool shown, double seconds) : shown_(shown), seconds_(seconds) {}
  void Update(const modrender::RenderProgress& p) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double fraction = seconds_ > 0 ? p.seconds / seconds_
                                   : double(p.positions_played) / std::max(1, p.song_length);
    fraction = std::min(1.0, fraction);
    const int filled = int(fraction * kBarWidth + 0.5);
    std::string bar(size_t(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %s  position %d of %d", bar.c_str(), int(fraction * 100),
                 Clock(p.seconds).c_str(), p.positions_played, p.song_length);
    std::fflush(stderr);
    drawn_ = true;
  }
  void Clear() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }

 private:
  bool shown_;
  double seconds_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

void PrintSummary(std::FILE* to, const Options& o, const modrender::ModuleFacts& f,
                  const modrender::RenderReport& report, const machine::Gf1WavWriter& wav) {
  std::fprintf(to, "%s: \"%s\", %s, %d channels, %d samples, %d positions\n", o.input.c_str(),
               f.title.c_str(), f.tag.empty() ? "15-sample form" : f.tag.c_str(), report.channels,
               f.used_samples, report.song_length);
  std::string end;
  switch (report.end) {
    case modrender::RenderEnd::kCameRound:
      end = "then position " + std::to_string(report.came_round_to + 1) + " came round again";
      break;
    case modrender::RenderEnd::kTimeGiven:
      end = "stopped at the time given";
      break;
    case modrender::RenderEnd::kLongestPass:
      end = "stopped after an hour without coming round";
      break;
    case modrender::RenderEnd::kStopped:
      break;
  }
  std::fprintf(to, "played positions %s, %llu rows; %s\n", Runs(report.positions).c_str(),
               static_cast<unsigned long long>(report.rows), end.c_str());
  std::fprintf(to,
               "wrote %s: %s, %llu frames of 16-bit stereo at %u Hz (the card ran at %u Hz with %u "
               "voices)\n",
               o.output.c_str(), Clock(report.seconds).c_str(),
               static_cast<unsigned long long>(wav.frames()), wav.rate(),
               unsigned(machine::kGf1VoiceClock / std::max(1u, report.active_voices)),
               report.active_voices);
}

// Once, so that no one takes the difference for a fault of the render.
void NoteLeftOutEffects(const Options& o, const modrender::ModuleFile& module) {
  const auto effects = modrender::LeftOutEffects(module.bytes, module.check.facts);
  if (effects.empty()) return;
  std::string list;
  bool length = false;
  for (const auto& e : effects) {
    list += (list.empty() ? "" : ", ") + e.name + " (" + std::to_string(e.cells) +
            (e.cells == 1 ? " cell)" : " cells)");
    length = length || e.changes_length;
  }
  std::fprintf(stderr,
               "modrender: %s: note: it uses effects the player leaves out: %s; they are not "
               "played%s\n",
               o.input.c_str(), list.c_str(), length ? ", and the song's length may differ" : "");
}

// Every way out of here drops the writer, which removes an unfinished file.
int Run(const Options& o) {
  const modrender::ModuleFile module = modrender::ReadModuleFile(o.input);
  if (!module.error.empty()) return Fail(o, module.error);
  for (const std::string& warning : module.check.warnings)
    std::fprintf(stderr, "modrender: %s: warning: %s\n", o.input.c_str(), warning.c_str());

  if (!o.quiet) NoteLeftOutEffects(o, module);

  machine::Gf1WavWriter wav;
  if (!wav.Open(o.output, o.rate, {o.input})) return FailOutput(wav.error());
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RequestStop);

  modrender::WavSink sink(wav);
  ProgressBar bar(!o.quiet && isatty(STDERR_FILENO), o.seconds);
  modrender::RenderLimits limits;
  limits.seconds = o.seconds;
  const modrender::RenderReport report = modrender::Render(
      module.bytes, limits, sink, [&](const modrender::RenderProgress& p) { bar.Update(p); },
      &stop_requested);
  bar.Clear();
  const bool written = sink.Close();

  if (!report.ok) return Fail(o, report.error);
  if (!written || !wav.error().empty()) return FailOutput(wav.error());
  if (report.end == modrender::RenderEnd::kStopped) {
    std::fprintf(stderr, "modrender: %s: stopped; no WAV file written\n", o.input.c_str());
    return 130;
  }
  if (!wav.Finish()) return FailOutput(wav.error());
  // The summary goes where it does not mix with the WAV.
  if (!o.quiet) PrintSummary(o.output == "-" ? stderr : stdout, o, module.check.facts, report, wav);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  try {
    return Run(o);
  } catch (const std::exception& e) {
    return Fail(o, e.what());
  }
}
