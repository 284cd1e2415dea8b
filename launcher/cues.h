#pragma once
// The cues: what the launcher's relay stores in the SyncRecord's Cue field as the song reaches
// each entry of its table, and what they ask of the part programs. The launcher only delivers
// them; this table and the parts share their meaning.
#include <cstdint>

namespace launcher {

constexpr int16_t kCueNone = 0;          // no entry has fired yet
constexpr int16_t kCueLatePartMark = 1;  // a part's stretch ends (the song's later parts)
constexpr int16_t kCueFlash = 10;        // a beat: a white flash
constexpr int16_t kCueSchemeA = 11;      // the part takes its first other look
constexpr int16_t kCueSchemeB = 12;      // ... its second
constexpr int16_t kCueSchemeC = 13;      // ... its third
constexpr int16_t kCueAccent = 20;       // an off-beat: a flash in the look's accent colour
constexpr int16_t kCuePartMark = 30;     // a part's stretch ends

constexpr bool EndsPart(int16_t cue) {
  return cue == kCuePartMark || cue == kCueLatePartMark;
}

struct CueEntry {
  int16_t Order;  // song position (1-based) at which the entry fires
  int16_t Row;    // row (1-based) within it
  int16_t Cue;    // stored into the record's Cue when it fires
};

constexpr int16_t kCueCount = 58;

// The soundtrack's cues, in song order.
constexpr CueEntry kSongCues[kCueCount] = {
    {1, 0, kCueFlash},          {1, 2, kCueAccent},        {1, 4, kCueFlash},
    {1, 6, kCueAccent},         {1, 12, kCueFlash},        {1, 14, kCueAccent},
    {1, 16, kCueFlash},         {1, 18, kCueAccent},       {1, 24, kCueFlash},
    {1, 26, kCueAccent},        {1, 32, kCueFlash},        {1, 34, kCueAccent},
    {1, 36, kCueFlash},         {1, 38, kCueAccent},       {1, 46, kCueFlash},
    {1, 48, kCuePartMark},      {2, 1, kCueFlash},         {2, 32, kCuePartMark},
    {3, 1, kCueSchemeA},        {3, 32, kCueSchemeB},      {3, 36, kCueSchemeC},
    {3, 40, kCueSchemeB},       {3, 44, kCueSchemeC},      {6, 1, kCueAccent},
    {8, 1, kCueAccent},         {10, 1, kCueAccent},       {11, 1, kCuePartMark},
    {11, 32, kCueLatePartMark}, {12, 0, kCueFlash},        {12, 8, kCueAccent},
    {12, 16, kCueFlash},        {12, 24, kCueAccent},      {12, 32, kCueFlash},
    {12, 40, kCueAccent},       {12, 48, kCueFlash},       {12, 56, kCueAccent},
    {13, 0, kCueFlash},         {13, 8, kCueAccent},       {13, 16, kCueFlash},
    {13, 24, kCueAccent},       {13, 32, kCueFlash},       {13, 40, kCueAccent},
    {13, 48, kCueFlash},        {13, 56, kCueAccent},      {14, 0, kCueFlash},
    {14, 8, kCueAccent},        {14, 16, kCueFlash},       {14, 24, kCueAccent},
    {14, 32, kCueFlash},        {14, 40, kCueAccent},      {14, 48, kCueFlash},
    {14, 56, kCueAccent},       {15, 1, kCueLatePartMark}, {16, 1, kCueFlash},
    {20, 1, kCueAccent},        {21, 1, kCueFlash},        {21, 48, kCueAccent},
    {23, 1, kCuePartMark},
};

}  // namespace launcher
