#include "tools/modgen/score.h"

#include <map>
#include <sstream>
#include <stdexcept>

#include "tools/modgen/instruments.h"

namespace modgen {
namespace {

using modfile::Cell;

[[noreturn]] void Fail(const std::string& what) {
  throw std::invalid_argument(what);
}

std::vector<std::string> Tokens(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

struct Drum {
  int sample;
  const char* note;
  const char* effect;  // default effect, "" for none
};

// The kit: one letter per drum.
const std::map<char, Drum> kKit = {
    {'k', {kKick, "C-2", ""}},      // kick
    {'s', {kSnare, "C-3", ""}},     // snare
    {'g', {kSnare, "C-3", "C10"}},  // ghost snare
    {'h', {kHat, "C-3", ""}},       // closed hat
    {'H', {kHat, "C-3", "C28"}},    // accented hat
    {'o', {kOpenHat, "C-3", ""}},   // open hat
    {'x', {kCrash, "C-3", ""}},     // crash with a kick
    {'c', {kCrash, "C-3", "904"}},  // crash alone: skips the kick at its start
    {'t', {kTom, "G-2", ""}},       // high tom
    {'m', {kTom, "D#2", ""}},       // middle tom
    {'l', {kTom, "C-2", ""}},       // low tom
};

const std::map<std::string, int> kPitched = {
    {"bass", kBass}, {"lead", kLead}, {"square", kSquare}, {"noise", kNoise}};

void ParseEffect(std::string_view text, Cell& cell) {
  const Cell parsed = modfile::ParseCell("--- .. " + std::string(text));
  if (text.size() != 3) Fail("an effect is three hex digits: " + std::string(text));
  cell.effect = parsed.effect;
  cell.param = parsed.param;
}

// A chord symbol's root as a period between E-2 and D#3, and whether it is minor.
Cell Chord(std::string_view symbol) {
  static const std::map<char, int> kPitchClass = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                  {'G', 7}, {'A', 9}, {'B', 11}};
  std::string_view rest = symbol;
  if (rest.empty() || !kPitchClass.count(rest[0])) Fail("not a chord: " + std::string(symbol));
  int pc = kPitchClass.at(rest[0]);
  rest.remove_prefix(1);
  if (!rest.empty() && (rest[0] == '#' || rest[0] == 'b')) {
    pc = (pc + (rest[0] == '#' ? 1 : 11)) % 12;
    rest.remove_prefix(1);
  }
  const bool minor = rest == "m";
  if (!minor && !rest.empty()) Fail("not a chord: " + std::string(symbol));
  Cell cell;
  cell.sample = minor ? kPadMinor : kPadMajor;
  cell.period = modfile::kNotePeriods[(pc >= 4 ? 12 : 24) + pc];
  return cell;
}

}  // namespace

Score::Score() : instrument_{"kit", "bass", "pad", "lead"} {}

void Score::Bar(const Staves& staves) {
  const std::array<const std::string*, kStaffCount> lines = {&staves.drums, &staves.bass,
                                                             &staves.chords, &staves.lead};
  int length = -1;
  for (const std::string* line : lines) {
    int steps = 0;
    for (const std::string& token : Tokens(*line)) steps += token[0] != '[';
    if (line->empty()) continue;
    if (length >= 0 && steps != length) {
      Fail("staves of different lengths in the bar at row " + std::to_string(Rows()) + ": \"" +
           *line + "\"");
    }
    length = steps;
  }
  if (length <= 0) Fail("an empty bar at row " + std::to_string(Rows()));
  const int first = Rows();
  rows_.resize(rows_.size() + static_cast<size_t>(length));
  for (int staff = 0; staff < kStaffCount; ++staff) {
    Write(static_cast<Staff>(staff), *lines[staff], first, length);
  }
  int row = first;
  for (const std::string& token : Tokens(staves.song)) {
    if (token != ".") {
      for (size_t at = 0; at < token.size(); at += 4) {
        Cell cell;
        ParseEffect(token.substr(at, 3), cell);
        song_effects_.push_back({row, cell.effect, cell.param});
      }
    }
    ++row;
  }
  if (!staves.song.empty() && row != first + length) Fail("song staff of the wrong length");
}

void Score::Write(Staff staff, std::string_view line, int first_row, int length) {
  int row = first_row;
  for (const std::string& token : Tokens(line)) {
    if (token.front() == '[') {
      instrument_[staff] = token.substr(1, token.size() - 2);
      continue;
    }
    const std::string& instrument = instrument_[staff];
    Cell& cell = rows_[static_cast<size_t>(row++)][staff];
    const size_t slash = token.find('/');
    const std::string head = token.substr(0, slash);
    if (head == "\"") {
      if (slash != std::string::npos) Fail("a ditto takes no effect: " + token);
      cell.effect = last_effect_[staff].effect;
      cell.param = last_effect_[staff].param;
      continue;
    }
    if (head == "^") {
      cell.effect = 0xC;  // volume 0
    } else if (head != ".") {
      if (instrument == "kit") {
        if (head.size() != 1 || !kKit.count(head[0])) Fail("no such drum: " + token);
        const Drum& drum = kKit.at(head[0]);
        cell.sample = static_cast<uint8_t>(drum.sample);
        cell.period = modfile::Period(drum.note);
        if (*drum.effect) ParseEffect(drum.effect, cell);
      } else if (instrument == "pad") {
        cell = Chord(head);
      } else if (kPitched.count(instrument)) {
        cell.sample = static_cast<uint8_t>(kPitched.at(instrument));
        cell.period = modfile::Period(head);
      } else {
        Fail("no such instrument: " + instrument);
      }
    }
    if (slash != std::string::npos) ParseEffect(token.substr(slash + 1), cell);
    if (cell.effect == 3) cell.sample = 0;  // a new sample would reset the gliding voice
    if (cell.effect != 0 || cell.param != 0) last_effect_[staff] = cell;
  }
  if (!line.empty() && row != first_row + length) Fail("staff of the wrong length");
}

void Score::PlaceSongEffect(std::vector<Cell>& cells, int row, uint8_t effect,
                            uint8_t param) const {
  // Rather an empty cell than beside a note.
  for (bool empty_only : {true, false}) {
    for (int staff = 0; staff < kStaffCount; ++staff) {
      Cell& cell = cells[static_cast<size_t>(row * kStaffCount + staff)];
      if (cell.effect == 0 && cell.param == 0 && (!empty_only || cell == Cell{})) {
        cell.effect = effect;
        cell.param = param;
        return;
      }
    }
  }
  Fail("no free effect slot for a song effect at pattern row " + std::to_string(row));
}

modfile::Module Score::Build(const std::string& title, std::span<const int> position_lengths,
                             int loop_to) const {
  modfile::Module module;
  module.title = title;
  module.samples = MakeInstruments();
  module.restart = static_cast<uint8_t>(loop_to);
  int start = 0;
  for (size_t position = 0; position < position_lengths.size(); ++position) {
    const int length = position_lengths[position];
    if (length < 1 || length > modfile::kRowsPerPattern)
      Fail("a position of " + std::to_string(length));
    modfile::Pattern pattern(kStaffCount);
    for (int row = 0; row < length; ++row) {
      for (int staff = 0; staff < kStaffCount; ++staff) {
        pattern.At(row, staff) = rows_.at(static_cast<size_t>(start + row))[staff];
      }
    }
    for (const Effect& e : song_effects_) {
      if (e.row >= start && e.row < start + length) {
        PlaceSongEffect(pattern.cells, e.row - start, e.effect, e.param);
      }
    }
    if (position + 1 == position_lengths.size()) {
      PlaceSongEffect(pattern.cells, length - 1, 0xB, static_cast<uint8_t>(loop_to));
    } else if (length < modfile::kRowsPerPattern) {
      PlaceSongEffect(pattern.cells, length - 1, 0xD, 0);
    }
    start += length;

    size_t number = 0;
    while (number < module.patterns.size() && module.patterns[number].cells != pattern.cells) {
      ++number;
    }
    if (number == module.patterns.size()) module.patterns.push_back(pattern);
    module.orders.push_back(static_cast<uint8_t>(number));
  }
  if (start != Rows()) {
    Fail("the positions hold " + std::to_string(start) + " rows, the score " +
         std::to_string(Rows()));
  }
  return module;
}

std::string Hold(std::string_view token, int rows) {
  std::string line(token);
  for (int i = 1; i < rows; ++i) line += " .";
  return line;
}

std::string Figure(std::string_view root, std::string_view figure) {
  const int base = modfile::NoteNumber(root);
  std::string line;
  for (const std::string& token : Tokens(figure)) {
    const size_t slash = token.find('/');
    const std::string head = token.substr(0, slash);
    const std::string tail = slash == std::string::npos ? "" : token.substr(slash);
    int offset = 0;
    if (head == "R") {
      offset = 0;
    } else if (head == "O") {
      offset = 12;
    } else if (head[0] == '+' || head[0] == '-') {
      offset = std::stoi(head);
    } else {
      line += (line.empty() ? "" : " ") + token;
      continue;
    }
    line += (line.empty() ? "" : " ") + modfile::NoteName(base + offset) + tail;
  }
  return line;
}

}  // namespace modgen
