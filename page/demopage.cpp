// demopage: the data of a run's page (timeline.js) from what the headless run wrote: its cue log
// (VPC_CUE_LOG; the cues it delivered, not what the record held before the song), its timeline log
// (VPC_TIMELINE_LOG) and its recording (the WAV). The page
// (index.html, page.js, page.css in site/ beside this file) draws it under the run's video.
//   demopage --cues FILE --timeline FILE --wav FILE -o DIR/timeline.js
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_launch/part_starts.h"
#include "launcher/cues.h"
#include "machine/output_file.h"
#include "platform/host/program_cli.h"

namespace {

constexpr double kPitHz = 1193182;
constexpr uint64_t kInterruptTicks = 1193;  // the music's timer: divisor 1193 of the PIT
constexpr double kEnvelopeStep = 0.02;      // seconds of sound a point of the loudness envelope

struct RowMark {
  uint64_t tick, interrupt;
  int order, row;
};
struct CueMark {
  uint64_t interrupt;
  int cue, order, row;
};

constexpr program_cli::Help kHelp = {
    "demopage", "demopage --cues FILE --timeline FILE --wav FILE -o FILE.js",
    "Writes the data of a run's page (its parts, orders, rows, cues and loudness in video time)\n"
    "as JavaScript, from the run's cue log, timeline log and recording.",
    "      --cues FILE      the run's cue log (VPC_CUE_LOG)\n"
    "      --timeline FILE  the run's timeline log (VPC_TIMELINE_LOG)\n"
    "      --wav FILE       the run's recording\n"
    "  -o FILE.js           where the page's data goes\n",
    "demopage --cues cues.txt --timeline timeline.txt --wav rua-tem.wav -o page/data.js"};

int Usage(const std::string& problem = "--cues, --timeline, --wav and -o are all needed") {
  program_cli::UsageError(kHelp, problem);
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return true;
}

// Machine time of timer interrupt `k`: the last row mark at or before it, and the interrupts since.
double SecondsOf(const std::vector<RowMark>& rows, uint64_t k) {
  uint64_t tick = 0, from = 0;
  for (const RowMark& r : rows) {
    if (r.interrupt > k) break;
    tick = r.tick;
    from = r.interrupt;
  }
  return double(tick + (k - from) * kInterruptTicks) / kPitHz;
}

const char* CueKind(int cue) {
  switch (cue) {
    case launcher::kCueFlash: return "flash";
    case launcher::kCueAccent: return "accent";
    case launcher::kCueSchemeA: case launcher::kCueSchemeB: case launcher::kCueSchemeC:
      return "scheme";
    case launcher::kCuePartMark: case launcher::kCueLatePartMark: return "part end";
  }
  return "other";
}

// The WAV's loudness: the RMS of both channels over each step, 0 to 1000 of the loudest.
bool Envelope(const std::string& path, std::vector<int>& points, double& seconds) {
  std::ifstream in(path, std::ios::binary);
  char header[44];
  if (!in.read(header, 44) || memcmp(header, "RIFF", 4) || memcmp(header + 8, "WAVE", 4))
    return false;
  const int per_step = int(44100 * kEnvelopeStep);
  std::vector<int16_t> step(size_t(per_step) * 2);
  std::vector<double> rms;
  uint64_t frames = 0;
  for (;;) {
    in.read(reinterpret_cast<char*>(step.data()), std::streamsize(step.size() * 2));
    const size_t got = size_t(in.gcount()) / 4;
    if (got == 0) break;
    double sum = 0;
    for (size_t i = 0; i < got * 2; ++i) sum += double(step[i]) * step[i];
    rms.push_back(std::sqrt(sum / double(got * 2)));
    frames += got;
  }
  double loudest = 1;
  for (double r : rms) loudest = std::max(loudest, r);
  for (double r : rms) points.push_back(int(std::lround(r / loudest * 1000)));
  seconds = double(frames) / 44100;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cues_path, timeline_path, wav_path, out_path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    program_cli::AnswerStandardOption(kHelp, a);
    if (i + 1 >= argc) return Usage(a + " needs a value");
    const std::string v = argv[++i];
    if (a == "--cues") cues_path = v;
    else if (a == "--timeline") timeline_path = v;
    else if (a == "--wav") wav_path = v;
    else if (a == "-o") out_path = v;
    else return Usage("unknown option " + a);
  }
  if (cues_path.empty() || timeline_path.empty() || wav_path.empty() || out_path.empty())
    return Usage();

  std::vector<std::string> lines;
  std::vector<RowMark> rows;
  if (!ReadLines(timeline_path, lines)) {
    fprintf(stderr, "demopage: cannot read %s\n", timeline_path.c_str());
    return 1;
  }
  for (const std::string& line : lines) {
    RowMark r;
    unsigned long long tick, k;
    if (sscanf(line.c_str(), "tick %llu interrupt %llu order %d row %d", &tick, &k, &r.order,
               &r.row) != 4) {
      fprintf(stderr, "demopage: %s: not a timeline line: %s\n", timeline_path.c_str(),
              line.c_str());
      return 1;
    }
    r.tick = tick;
    r.interrupt = k;
    rows.push_back(r);
  }
  lines.clear();
  std::vector<CueMark> cues;
  if (!ReadLines(cues_path, lines)) {
    fprintf(stderr, "demopage: cannot read %s\n", cues_path.c_str());
    return 1;
  }
  for (const std::string& line : lines) {
    CueMark c;
    unsigned long long k;
    if (sscanf(line.c_str(), "interrupt %llu cue %d order %d row %d", &k, &c.cue, &c.order,
               &c.row) != 4) {
      fprintf(stderr, "demopage: %s: not a cue log line: %s\n", cues_path.c_str(), line.c_str());
      return 1;
    }
    c.interrupt = k;
    if (host_launch::DeliveredCue(c.cue)) cues.push_back(c);
  }
  std::vector<int> envelope;
  double seconds = 0;
  if (!Envelope(wav_path, envelope, seconds)) {
    fprintf(stderr, "demopage: %s: not a WAV recording\n", wav_path.c_str());
    return 1;
  }

  std::ostringstream js;
  js.precision(10);
  js << "// The run's timeline in video seconds, written by demopage from its cue log, timeline\n"
        "// log and recording.\n"
        "window.DEMO_TIMELINE = {\n  frameRate: 125875 / 1796,\n  duration: "
     << seconds << ",\n  parts: [";
  int parts_started = 0;
  std::vector<double> part_starts;
  for (const CueMark& c : cues)
    if (host_launch::StartsPart(parts_started, int16_t(c.cue))) {
      part_starts.push_back(SecondsOf(rows, c.interrupt));
      ++parts_started;
    }
  for (size_t i = 0; i < part_starts.size(); ++i)
    js << (i ? ",\n    " : "\n    ") << "{name: \"" << host_launch::kPartTitles[i]
       << "\", start: " << part_starts[i]
       << ", end: " << (i + 1 < part_starts.size() ? part_starts[i + 1] : seconds) << "}";
  js << "],\n  // each row: [time, order, row]\n  rows: [";
  for (size_t i = 0; i < rows.size(); ++i)
    js << (i ? "," : "") << (i % 8 ? "" : "\n    ") << "[" << double(rows[i].tick) / kPitHz
       << "," << rows[i].order << "," << rows[i].row << "]";
  js << "],\n  cues: [";
  for (size_t i = 0; i < cues.size(); ++i)
    js << (i ? ",\n    " : "\n    ") << "{time: " << SecondsOf(rows, cues[i].interrupt)
       << ", cue: " << cues[i].cue << ", kind: \"" << CueKind(cues[i].cue) << "\", order: "
       << cues[i].order << ", row: " << cues[i].row << "}";
  js << "],\n  envelopeStep: " << kEnvelopeStep << ",\n  envelope: [";
  for (size_t i = 0; i < envelope.size(); ++i)
    js << (i ? "," : "") << (i % 32 ? "" : "\n    ") << envelope[i];
  js << "]\n};\n";
  const std::string text = js.str();
  const std::string error =
      machine::WriteWholeFile(out_path, std::vector<uint8_t>(text.begin(), text.end()));
  if (!error.empty()) {
    fprintf(stderr, "demopage: cannot write %s: %s\n", out_path.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
