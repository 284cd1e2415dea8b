// The soundtrack of the demonstration, in A minor at 120 beats per minute: four rows to the
// beat, sixteen to the bar. Channel 1 drums, 2 bass, 3 chords, 4 the tune.
//
// The launcher changes the picture at six places of the song (position and row counted from
// 1): position 1 row 48, position 2 row 32, position 11 rows 1 and 32, position 15 row 1 and
// position 23 row 1, and flashes smaller cues in between. Those cues fire when their row
// starts, which for rows 32, 48 and the eighths of the intro is one row before our beat on a
// bar that starts with the pattern. So the bars run one row early from the first note up to
// position 11 and again from its row 32 to position 15; a pattern break at row 63 of
// positions 10 and 14 puts them back in step with the patterns where the picture changes at
// row 1. The strip of rows then reads:
//
//   rows     bars                                    positions
//      0     pick-up (15 rows) + 2 bars: intro hits  1
//     47     3 bars: build                           1-2
//     95     34 bars: groove, theme A, theme B, A    2-10 (10 ends at its row 63)
//    639     16 + 15 rows: interlude                 11
//    670     14 bars: drive, half-bar accents        11-14 (14 ends at its row 63)
//    894     32 bars: finale                         15-22
//   1406     the last chord, then back to the start  23
#include "tools/modgen/composition.h"

#include <array>
#include <map>
#include <string>

#include "tools/modgen/score.h"

namespace modgen {
namespace {

// --- Drums (one channel: every hit cuts the one before) ------------------------------------
const char kBeat[] = "k . h . s . h h k . h k s . h .";
const char kBeatCrash[] = "x . h . s . h h k . h k s . h .";
const char kBeatB[] = "k . h . s . h . k k h . s . h H";
const char kBeatSwing[] = "k . h . s . h h/ED3 k . h . s . h h/ED3";  // late sixteenths
const char kBeat16[] = "k h h h s h h k k h k h s h H h";
const char kBeat16Crash[] = "x h h h s h h k k h k h s h H h";
const char kHalfTime[] = "k . h . h . h . s . h . h . k .";
const char kHalfTimeB[] = "k . h . h . h k s . h . h . s g";
const char kDisco[] = "k . o . s . o . k . o . s . o k";
const char kDiscoCrash[] = "x . o . s . o . k . o . s . o k";
const char kDiscoB[] = "k . o . s . o k k . o . s . o .";
const char kDiscoFill[] = "k . o . s . o . s g s g s s s s";
const char kFillSnare[] = "k . h . s . h . k . s g s g s s";
const char kFillToms[] = "k . h . s . t t m m l l s/C20 s/C28 s/C30 s/C38";
// A snare roll that swells, then doubles, triples and sextuples its strokes (retrigger).
const char kRoll[] =
    "s/C10 s/C14 s/C18 s/C1C s/C20 s/C24 s/C28 s/C2C s/E93 s/E93 s/E93 s/E93 s/E92 s/E92 s/E91 "
    "s/E91";

// --- Bass figures over a chord's root ------------------------------------------------------
const char kDrive[] = "R . . R . . O . R . . R . . O .";
const char kPulse[] = "R . R . R . R . R . R . R . O .";
const char kLong[] = "R . . . . . . . R . . . O . R .";
const char kOctaves[] = "R . O . R . O . R . O . R . O .";

std::string Root(const std::string& chord) {
  static const std::map<std::string, std::string> kRoots = {
      {"Am", "A-1"}, {"F", "F-1"}, {"C", "C-1"}, {"G", "G-1"}, {"E", "E-1"}, {"Dm", "D-1"}};
  return kRoots.at(chord);
}

std::string Bass(const std::string& chord, const char* figure) {
  return Figure(Root(chord), figure);
}

// The chord as a square-wave arpeggio, struck again on every beat.
std::string Arp(const std::string& chord) {
  static const std::map<std::string, std::string> kArps = {{"Am", "A-2/037"}, {"F", "F-2/047"},
                                                           {"C", "C-3/047"},  {"G", "G-2/047"},
                                                           {"E", "E-2/047"},  {"Dm", "D-2/037"}};
  const std::string beat = kArps.at(chord) + " \" \" \" ";
  return beat + beat + beat + beat;
}

// --- The tunes: one bar each, with the chord under it --------------------------------------
struct Phrase {
  const char* chord;
  const char* tune;
};

// Theme A, sixteen bars: a question, its answer, then both again an octave's reach higher.
const std::array<Phrase, 16> kThemeA = {{
    {"Am", "E-3 . . . ./452 \" D-3 . C-3 . . . B-2 . C-3 ."},
    {"F", "A-2 . . . ./452 \" \" \" \" \" \" \" C-3 . D-3 ."},
    {"C", "E-3 . . . ./452 \" \" \" G-3 . . . E-3 . D-3 ."},
    {"G", "D-3 . . . ./452 \" \" \" \" \" ./202 \" B-2 . D-3 ."},
    {"Am", "E-3 . . . ./452 \" D-3 . C-3 . . . B-2 . C-3 ."},
    {"F", "A-2 . . . ./452 \" \" \" \" \" \" \" F-3 . E-3 ."},
    {"C", "E-3 . . . ./452 \" \" \" D-3 . . . C-3 . D-3 ."},
    {"E", "B-2 . . . ./452 \" \" \" \" \" \" \" C-3 . D-3 ."},
    {"Am", "E-3 . A-3/306 ./300 ./452 \" \" \" \" \" G-3 . E-3 . . ."},
    {"F", "F-3 . . . ./452 \" E-3 . C-3 . . . ./452 \" \" \""},
    {"C", "G-3 . . . ./452 \" \" \" E-3 . . . C-3 . . ."},
    {"G", "D-3 . . . ./452 \" \" \" \" \" B-2 . D-3 . . ."},
    {"Am", "C-3 . . . B-2 . A-2 . C-3 . . . E-3 . . ."},
    {"F", "A-3/ED2 . . . ./452 \" \" \" G-3 . . . F-3 . . ."},
    {"E", "E-3 . . . ./452 \" \" \" D-3 . C-3 . B-2 . . ."},
    {"Am", "A-2 . . . ./452 \" \" \" \" \" \" \" ./A01 \" \" \""},
}};

// Theme B, eight bars over the subdominant, more room between the notes.
const std::array<Phrase, 8> kThemeB = {{
    {"Dm", "D-3 . . . F-3 . . . A-3 . . . ./452 \" G-3 ."},
    {"Am", "E-3 . . . ./452 \" \" \" C-3 . . . E-3 . . ."},
    {"F", "F-3 . . . E-3 . . . D-3 . . . C-3 . . ."},
    {"E", "B-2 . . . ./452 \" \" \" G#2 . . . B-2 . . ."},
    {"Dm", "D-3 . . . F-3 . . . A-3 . . . B-3 . A-3 ."},
    {"Am", "A-3/E24 ./E14 . . ./452 \" \" \" G-3 . . . E-3 . . ."},
    {"F", "F-3 . . . E-3 . . . D-3 . . . G-3 . . ."},  // F, then G under the last beats
    {"E", "G#3 . . . ./452 \" \" \" ./201 \" \" \" \" \" \" \""},
}};

// The drive's riff: short notes (note cut) against the arpeggios.
const std::array<Phrase, 14> kDrive14 = {{
    {"F", "C-3 . C-3/EC3 . F-3 . . . E-3 . . . C-3 . A-2 ."},
    {"G", "B-2 . B-2/EC3 . D-3 . . . G-3 . . . D-3 . B-2 ."},
    {"Am", "C-3 . E-3 . A-3 . . . ./452 \" \" \" G-3 . E-3 ."},
    {"Am", "E-3 . . . D-3 . C-3 . D-3 . E-3 . . . . ."},
    {"F", "C-3 . C-3/EC3 . F-3 . . . E-3 . . . C-3 . A-2 ."},
    {"G", "B-2 . B-2/EC3 . D-3 . . . G-3 . . . A-3 . B-3 ."},
    {"E", "G#3 . . . ./452 \" \" \" E-3 . . . B-2 . G#2 ."},
    {"E", "B-2 . . . ./452 \" \" \" ./201 \" \" \" \" \" \" \""},
    {"F", "F-3/E23 ./E13 . . A-3 . . . G-3 . . . F-3 . E-3 ."},
    {"G", "D-3 . . . G-3 . . . B-3 . . . A-3 . G-3 ."},
    {"Am", "A-3 . . . ./452 \" \" \" \" \" \" \" E-3 . G-3 ."},
    {"Am", "A-3 . G-3 . E-3 . D-3 . C-3 . D-3 . E-3 . . ."},
    {"Dm", "D-3/EC3 . F-3/EC3 . A-3/EC3 . D-3/EC3 . F-3/EC3 . A-3/EC3 . D-3 . F-3 ."},
    {"E", "G#3 . . . ./452 \" \" \" \" \" \" \" \" \" \" ."},
}};

// A theme bar with the usual accompaniment: the chord held on the pad or as an arpeggio.
void ThemeBar(Score& s, const Phrase& p, const char* drums, const char* figure, bool arp) {
  s.Bar({.drums = drums,
         .bass = Bass(p.chord, figure),
         .chords = arp ? "[square] " + Arp(p.chord) : "[pad] " + Hold(p.chord),
         .lead = p.tune});
}

// Bar 7 of theme B changes chord half way.
void ThemeBTurn(Score& s, const char* drums) {
  s.Bar({.drums = drums,
         .bass = "F-1 . . F-1 . . F-2 . G-1 . . G-1 . . G-2 .",
         .chords = "[pad] F . . . . . . . G . . . . . . .",
         .lead = kThemeB[6].tune});
}

void Intro(Score& s) {
  // Hits out of the dark: A C E up the A minor chord, then F, G and back to A minor.
  s.Bar({.drums = "m x . k . k . . . . . s . s .",
         .bass = ". A-1 . A-1 . A-2 . . . . . E-1 . E-2 .",
         .chords = ". Am . Am . Am ./A01 \" \" \" \" E . E .",
         .lead = ". A-2/EC3 . C-3/EC3 . E-3 . ./452 \" \" \" D-3/EC3 . B-2 .",
         .song = "F06+F78 . . . . . . . . . . . . . ."});
  s.Bar({.drums = "x . k . . . . . c . k . . . g g",
         .bass = "F-1 . F-1 . . . . . G-1 . G-1 . . . . .",
         .chords = "F . F . ./A01 \" \" \" G . G . ./A01 \" \" \"",
         .lead = "C-3 . A-2 . . . ./452 \" D-3 . B-2 . . . ./452 \""});
  s.Bar({.drums = "x . k . k . s . . . . . . . s s",
         .bass = "A-1 . A-1 . G-1 . F-1 . . . . . . . E-1 .",
         .chords = "Am . Am . G . F . ./A01 \" \" \" \" \" E .",
         .lead = "C-3 . E-3 . D-3 . C-3 . ./452 \" \" \" \" \" G#2 ."});
}

void Build(Score& s) {
  // The pad swells (fine volume up) over a pulsing bass; then a snare roll and a noise riser.
  s.Bar({.drums = "k . h . . . h . k . h . . . h h",
         .bass = Bass("Am", kPulse),
         .chords = "Am/C12 ./EA1 \" \" \" \" \" \" \" \" \" \" \" \" \" \"",
         .lead = "A-2 . . . ./452 \" \" \" \" \" \" \" C-3 . B-2 ."});
  s.Bar({.drums = "k . h . . . h . k . h . s . h h",
         .bass = Bass("F", kPulse),
         .chords = "F/C20 ./EA1 \" \" \" \" \" \" \" \" \" \" \" \" \" \"",
         .lead = "A-2 . . . ./452 \" \" \" G-2 . F-2 . E-2 . F-2 ."});
  s.Bar({.drums = kRoll,
         .bass = "G-1 . G-1 . G-1 . G-1 . E-1 . E-1 . E-1 . E-2 .",
         .chords = "G . . . . . . . E . . . . . . .",
         .lead =
             "[noise] C-1/C10 ./10C \" \" ./A02 ./10C \" \" ./A02 ./10C \" \" ./A02 ./10C \" \""});
}

void MainPart(Score& s) {
  // Two bars of groove, the tune comes in on the third.
  s.Bar({.drums = kBeatCrash,
         .bass = Bass("Am", kDrive),
         .chords = Hold("Am"),
         .lead = "[lead] ^ . . . . . . . . . . . . . . ."});
  s.Bar({.drums = "k . h . s . h . k . h k s . s s",
         .bass = Bass("Am", kDrive),
         .chords = Hold("Am"),
         .lead = ". . . . . . . . . . . . C-3 . D-3 ."});

  // Theme A. Its third bar stops the band: four hits on the beats (cues on each of them).
  const std::array<const char*, 16> drums = {
      kBeatCrash, kBeatB, nullptr, kFillSnare, kBeat, kBeatB, kBeat,      kFillToms,
      kBeatCrash, kBeatB, kBeat,   kFillSnare, kBeat, kBeatB, kBeatSwing, kFillToms};
  for (size_t bar = 0; bar < kThemeA.size(); ++bar) {
    if (drums[bar] != nullptr) {
      ThemeBar(s, kThemeA[bar], drums[bar], kDrive, false);
      continue;
    }
    s.Bar({.drums = "x ./A08 \" \" x ./A08 \" \" x ./A08 \" \" x ./A08 g g",
           .bass = "C-1/EC3 . . . C-1/EC3 . . . C-1/EC3 . . . C-1/EC3 . . .",
           .chords = "C/EC4 . . . C/EC4 . . . C/EC4 . . . C/EC4 . . .",
           .lead = kThemeA[bar].tune});
  }

  // Theme B in half time, then back to full time.
  const std::array<const char*, 8> b_drums = {kHalfTime, kHalfTime, kHalfTime, kHalfTimeB,
                                              kBeat,     kBeatB,    kBeat,     kFillToms};
  for (size_t bar = 0; bar < kThemeB.size(); ++bar) {
    if (bar == 6) {
      ThemeBTurn(s, b_drums[bar]);
    } else {
      ThemeBar(s, kThemeB[bar], b_drums[bar], bar < 4 ? kLong : kDrive, false);
    }
  }

  // Theme A once more, its first half, and a stop on E for the interlude.
  const std::array<const char*, 7> a_drums = {kBeatCrash, kBeatB, kBeat,     kFillSnare,
                                              kBeat,      kBeatB, kBeatSwing};
  for (size_t bar = 0; bar < a_drums.size(); ++bar) {
    ThemeBar(s, kThemeA[bar], a_drums[bar], kDrive, bar >= 4);
  }
  s.Bar({.drums = "x ./A04 \" \" . . . . t . t . m . l .",
         .bass = "E-1 . . . . . . . E-1 . . . E-1 . E-1 .",
         .chords = "[pad] E ./A01 \" \" \" \" \" \" \" \" \" \" \" \" \" \"",
         .lead = "B-2 . . . ./452 \" \" \" ./A02 \" \" \" \" \" \" \""});
}

void Interlude(Score& s) {
  // No drums: a square arpeggio bubbles over a held bass while a pad swells on the tune's
  // channel. The second bar is a row short, which brings the bars back one row early.
  s.Bar({.drums = "",
         .bass = Hold("D-1"),
         .chords = "[square] " + Arp("Dm"),
         .lead = "[pad] Dm/C08 ./EA2 \" \" \" \" \" \" \" \" \" \" \" \" \" \""});
  s.Bar({.drums = ". . . . . . . s/C10 s/C18 s/C20 s/C28 s/E92 s/E92 s/E91 s/E91",
         .bass = "E-1 . . . . . . . E-1 . E-1 . E-1 E-1 E-2",
         .chords = "E-2/047 \" \" \" E-2/047 \" \" \" E-2/047 \" \" \" E-2/047 \" \"",
         .lead = "E/C10 ./EA2 \" \" \" \" \" \" \" \" \" \" \" \" \""});
}

void Drive(Score& s) {
  // Four to the bar feel with open hats, octave bass, arpeggios; accents every half bar.
  const std::array<const char*, 14> drums = {
      kDiscoCrash, kDisco,      kDiscoCrash, kDiscoB,     kDiscoCrash, kDisco,      kDiscoCrash,
      kDiscoFill,  kDiscoCrash, kDisco,      kDiscoCrash, kDiscoB,     kDiscoCrash, nullptr};
  s.Bar({.drums = drums[0],
         .bass = Bass(kDrive14[0].chord, kOctaves),
         .chords = "[square] " + Arp(kDrive14[0].chord),
         .lead = "[lead] " + std::string(kDrive14[0].tune)});
  for (size_t bar = 1; bar + 1 < kDrive14.size(); ++bar) {
    s.Bar({.drums = drums[bar],
           .bass = Bass(kDrive14[bar].chord, kOctaves),
           .chords = Arp(kDrive14[bar].chord),
           .lead = kDrive14[bar].tune});
  }
  // The last bar builds into the finale: roll, riser, and a free slot for the pattern break.
  s.Bar({.drums = kRoll,
         .bass = "E-1 . E-2 . E-1 . E-2 . E-1 . E-2 . E-1 E-1 E-2 .",
         .chords = "[noise] C-1/C18 ./10C \" \" \" \" \" \" \" \" \" \" \" \" \" \"",
         .lead = kDrive14.back().tune});
}

// The intro's fanfare over the full band.
void FinaleFanfare(Score& s) {
  s.Bar({.drums = kBeat16Crash,
         .bass = Bass("Am", kDrive),
         .chords = "[pad] " + Hold("Am"),
         .lead = "A-2/EC4 . C-3/EC4 . E-3 . . . ./452 \" \" \" D-3 . C-3 ."});
  s.Bar({.drums = kBeat16,
         .bass = Bass("F", kDrive),
         .chords = Hold("F"),
         .lead = "A-2 . . . ./452 \" \" \" C-3/EC4 . A-2/EC4 . F-2 . A-2 ."});
  s.Bar({.drums = kBeat16,
         .bass = Bass("C", kDrive),
         .chords = Hold("C"),
         .lead = "G-2 . C-3 . E-3 . . . ./452 \" \" \" G-3 . E-3 ."});
  s.Bar({.drums = kFillToms,
         .bass = Bass("G", kDrive),
         .chords = Hold("G"),
         .lead = "D-3 . . . ./452 \" \" \" B-2 . G-2 . B-2 . D-3 ."});
}

// Theme A with sixteenth hats; its second half on arpeggios.
void FinaleThemeA(Score& s) {
  for (size_t bar = 0; bar < kThemeA.size(); ++bar) {
    const char* drums = bar % 4 == 3 ? (bar == 15 ? kFillToms : kFillSnare)
                                     : (bar % 8 == 0 ? kBeat16Crash : kBeat16);
    ThemeBar(s, kThemeA[bar], drums, kDrive, bar >= 8);
  }
}

// Theme B at full strength; the last beat before its final bar pushes in early.
void FinaleThemeB(Score& s) {
  const std::array<const char*, 8> b_drums = {kBeat16Crash,
                                              kBeat16,
                                              kBeat16,
                                              kFillSnare,
                                              kBeat16Crash,
                                              kBeat16,
                                              "k h h h s h h k k h k h s h s s/E93",
                                              kBeat16Crash};
  for (size_t bar = 0; bar < kThemeB.size(); ++bar) {
    if (bar == 6) {
      ThemeBTurn(s, b_drums[bar]);
    } else {
      ThemeBar(s, kThemeB[bar], b_drums[bar], kDrive, false);
    }
  }
}

// Coda, slowing down over the last bar (speed 7, 8, 10 on its beats).
void FinaleCoda(Score& s) {
  s.Bar({.drums = kBeatCrash,
         .bass = Bass("Am", kDrive),
         .chords = Hold("Am"),
         .lead = "E-3 . . . D-3 . C-3 . B-2 . C-3 . E-3 . . ."});
  s.Bar({.drums = kBeatB,
         .bass = Bass("F", kDrive),
         .chords = Hold("F"),
         .lead = "A-3 . . . ./452 \" \" \" G-3 . F-3 . E-3 . D-3 ."});
  s.Bar({.drums = kFillSnare,
         .bass = Bass("G", kDrive),
         .chords = Hold("G"),
         .lead = "D-3 . . . ./452 \" \" \" B-2 . C-3 . D-3 . . ."});
  s.Bar({.drums = "k . h . s . h . k . s . s s s/E92 s/E91",
         .bass = Bass("E", "R . . . R . . . R . . . R . O ."),
         .chords = Hold("E"),
         .lead = "E-3 . . . . . . . D-3 . . . B-2 . G#2 .",
         .song = ". . . . F07 . . . F08 . . . F0A . . ."});
}

void Finale(Score& s) {
  FinaleFanfare(s);
  FinaleThemeA(s);
  FinaleThemeB(s);
  FinaleCoda(s);
}

void LastChord(Score& s) {
  // A minor, everything at once, held and faded at a slower tempo.
  s.Bar({.drums = "x ./A01 \" \" \" \" \" \" . . . . . . . .",
         .bass = "A-1 . . . ./A01 . ./A01 . ./A01 . ./A01 . ./A01 . ./A01 .",
         .chords = "Am . . . ./A01 . ./A01 . ./A01 . ./A01 . ./A01 . . .",
         .lead = "A-2 . ./452 \" \" \" ./A01 . ./A01 . ./A01 . ./A01 . ./A01 .",
         .song = "F64 . . . . . . . . . . . . . . ."});
}

}  // namespace

modfile::Module Compose() {
  Score s;
  Intro(s);
  Build(s);
  MainPart(s);
  Interlude(s);
  Drive(s);
  Finale(s);
  LastChord(s);
  // Positions 10 and 14 end at their row 63 (see the top); the last position jumps back to 1.
  const std::array<int, 23> positions = {64, 64, 64, 64, 64, 64, 64, 64, 64, 63, 64, 64,
                                         64, 63, 64, 64, 64, 64, 64, 64, 64, 64, 16};
  return s.Build("rua-tem", positions, 0);
}

}  // namespace modgen
