// The score: bars of four staves written in a small tracker notation, laid end to end on one
// long strip of rows and then cut into the song's positions.
//
// A staff is one token per row, separated by spaces:
//   .          nothing
//   C-2, F#1   a note on the staff's instrument (the instrument's sample number goes with it,
//              except under tone portamento, 3xx, which must not reset the volume)
//   Am, F, Bb  on the pad: a chord, played at its root between E3 and D#4
//   k s h ...  on the kit: a drum (see kKit in score.cpp)
//   ^          note off: volume 0
//   "          ditto: the staff's last effect again, without a note
//   /EPP       after any of the above: effect E with parameter PP, in hex ("C-2/C20", "./A04")
//   [lead]     switches the staff's instrument from here on (not a row)
// The song staff holds effects that belong to no instrument (speed, tempo), joined by '+' when
// a row has two; they go into whichever channel has a free effect slot on that row.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modfile/mod_writer.h"

namespace modgen {

enum Staff { kDrumStaff, kBassStaff, kChordStaff, kLeadStaff, kStaffCount };

struct Staves {
  std::string drums = {}, bass = {}, chords = {}, lead = {};
  std::string song = {};
};

class Score {
 public:
  Score();
  // Appends one bar; every staff that is not empty must have the same number of rows.
  void Bar(const Staves& staves);
  int Rows() const { return static_cast<int>(rows_.size()); }

  // Cuts the rows into positions of the given lengths (each at most 64, together exactly
  // Rows()). A position shorter than 64 rows ends with a pattern break; the last position ends
  // with a position jump to `loop_to`. Identical patterns are stored once.
  modfile::Module Build(const std::string& title, std::span<const int> position_lengths,
                        int loop_to) const;

 private:
  struct Effect {
    int row;
    uint8_t effect, param;
  };
  void Write(Staff staff, std::string_view line, int first_row, int length);
  void PlaceSongEffect(std::vector<modfile::Cell>& cells, int row, uint8_t effect,
                       uint8_t param) const;

  std::vector<std::array<modfile::Cell, kStaffCount>> rows_;
  std::vector<Effect> song_effects_;
  std::array<std::string, kStaffCount> instrument_;  // each staff's instrument name
  std::array<modfile::Cell, kStaffCount> last_effect_;
};

// Helpers that write common staves.
// A token held for a whole bar: Hold("Am") is "Am" and 15 dots.
std::string Hold(std::string_view token, int rows = 16);
// A figure over a root note: R is the root, O its octave, +n / -n semitones from it, others as
// written ("R . . R/EC3 . O ." over "A-1").
std::string Figure(std::string_view root, std::string_view figure);

}  // namespace modgen
