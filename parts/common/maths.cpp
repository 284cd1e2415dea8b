#include "parts/common/maths.h"

namespace parts {

namespace {

// atan(i / 256) for i in 0..256, in 1024ths of the circle (0..128).
struct AtanTable {
  uint8_t value[257];
  constexpr AtanTable() : value{} {
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i <= 256; ++i) {
      double t = i / 256.0;
      // atan t = 2 atan(t / (1 + sqrt(1 + t^2))) brings the argument below 0.42, where the series
      // converges fast; sqrt by Newton's method.
      double s = 1 + t * t, r = 1;
      for (int n = 0; n < 30; ++n) r = (r + s / r) / 2;
      double u = t / (1 + r), term = u, sum = u;
      for (int n = 1; n < 30; ++n) {
        term *= -u * u;
        sum += term / (2 * n + 1);
      }
      double steps = 2 * sum * 1024 / (2 * kPi);
      value[i] = uint8_t(steps + 0.5);
    }
  }
};
constexpr AtanTable kAtan{};

}  // namespace

uint16_t Angle1024(int16_t x, int16_t y) {
  uint32_t ax = x < 0 ? uint32_t(-int32_t(x)) : uint32_t(x);
  uint32_t ay = y < 0 ? uint32_t(-int32_t(y)) : uint32_t(y);
  if (ax == 0 && ay == 0) return 0;
  // The first octant from the table, then mirrored into place.
  uint16_t a = ay <= ax ? kAtan.value[(ay * 256 + ax / 2) / ax]
                        : uint16_t(256 - kAtan.value[(ax * 256 + ay / 2) / ay]);
  if (x < 0) a = uint16_t(512 - a);
  if (y < 0) a = uint16_t(1024 - a);
  return uint16_t(a & 1023);
}

uint16_t SquareRoot(uint32_t value) {
  uint32_t root = 0;
  uint32_t bit = uint32_t(1) << 30;
  while (bit > value) bit >>= 2;
  while (bit != 0) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return uint16_t(root);
}

}  // namespace parts
