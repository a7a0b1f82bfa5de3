#pragma once
// Pixel coordinates from numbers that pages send. Whatever the number, the result and its sum
// with any on-screen offset or size stay inside the 16 bits that X11 carries for a coordinate:
// the toolkit adds window origins and sizes to positions itself, so clamping only to int would
// move the overflow into the toolkit or the wire (where 2^24 arrives as 0).

#include <algorithm>
#include <cmath>

namespace platform {

// Beyond the desktop of any set of monitors; twice it still fits in 16 bits.
inline constexpr int kMaxCoordinate = 1 << 14;

// `value` rounded and clamped to [-kMaxCoordinate, kMaxCoordinate]; NaN is 0.
inline int clamp_coordinate(double value) {
  if (std::isnan(value))
    return 0;
  const double limit = kMaxCoordinate;
  return static_cast<int>(std::lround(std::clamp(value, -limit, limit)));
}

// `offset` added to `origin` (a position on screen), clamped like clamp_coordinate.
inline int offset_coordinate(int origin, double offset) {
  return clamp_coordinate(static_cast<double>(origin) + offset);
}

}  // namespace platform
