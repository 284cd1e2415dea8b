#pragma once
// Integer maths for the effects: a sine table, an angle from a vector, square roots and a small
// random generator. Angles run 0..255 around the circle unless a name says otherwise.
#include <cstdint>

namespace parts {

namespace detail {

// Built by the compiler, so the program itself never touches floating point.
struct SineTable {
  int8_t value[256];
  constexpr SineTable() : value{} {
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < 256; ++i) {
      double x = 2 * kPi * i / 256;
      while (x > kPi) x -= 2 * kPi;
      // Taylor series to x^15: far below one step of the table on -pi..pi.
      double term = x, sum = x;
      for (int n = 1; n <= 7; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
      }
      double scaled = sum * 127;
      value[i] = int8_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    }
  }
};
inline constexpr SineTable kSine{};

}  // namespace detail

// -127..127.
constexpr int8_t Sine(uint8_t angle) {
  return detail::kSine.value[angle];
}
constexpr int8_t Cosine(uint8_t angle) {
  return detail::kSine.value[uint8_t(angle + 64)];
}

// The direction of (x, y), 0..1023 around the circle, counter-clockwise from the positive x axis
// (with y growing downwards, as on the screen, it turns clockwise). (0, 0) gives 0.
uint16_t Angle1024(int16_t x, int16_t y);

// The integer part of the square root.
uint16_t SquareRoot(uint32_t value);

// A xorshift generator: small, fast and the same on every machine, so frames can be compared.
struct Random {
  uint32_t state;
};
inline uint16_t NextRandom(Random& random) {
  uint32_t x = random.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  random.state = x;
  return uint16_t(x >> 8);
}

}  // namespace parts
