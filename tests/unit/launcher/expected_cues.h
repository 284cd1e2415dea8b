#pragma once
// The cue timing the demo's parts are written against, typed here entry by entry so that tests
// check the launcher's table against it rather than against itself.
#include <cstdint>

namespace cue_test {

struct ExpectedCue {
  int16_t order, row, cue;
};

// Entry 1 first: (song position from 1, row from 1 or 0, cue stored into the record).
inline constexpr ExpectedCue kExpectedCues[] = {
    {1, 0, 10},   {1, 2, 20},   {1, 4, 10},   {1, 6, 20},   {1, 12, 10},  {1, 14, 20},
    {1, 16, 10},  {1, 18, 20},  {1, 24, 10},  {1, 26, 20},  {1, 32, 10},  {1, 34, 20},
    {1, 36, 10},  {1, 38, 20},  {1, 46, 10},  {1, 48, 30},  {2, 1, 10},   {2, 32, 30},
    {3, 1, 11},   {3, 32, 12},  {3, 36, 13},  {3, 40, 12},  {3, 44, 13},  {6, 1, 20},
    {8, 1, 20},   {10, 1, 20},  {11, 1, 30},  {11, 32, 1},  {12, 0, 10},  {12, 8, 20},
    {12, 16, 10}, {12, 24, 20}, {12, 32, 10}, {12, 40, 20}, {12, 48, 10}, {12, 56, 20},
    {13, 0, 10},  {13, 8, 20},  {13, 16, 10}, {13, 24, 20}, {13, 32, 10}, {13, 40, 20},
    {13, 48, 10}, {13, 56, 20}, {14, 0, 10},  {14, 8, 20},  {14, 16, 10}, {14, 24, 20},
    {14, 32, 10}, {14, 40, 20}, {14, 48, 10}, {14, 56, 20}, {15, 1, 1},   {16, 1, 10},
    {20, 1, 20},  {21, 1, 10},  {21, 48, 20}, {23, 1, 30},
};
inline constexpr int kExpectedCueCount = sizeof kExpectedCues / sizeof kExpectedCues[0];
static_assert(kExpectedCueCount == 58);

}  // namespace cue_test
