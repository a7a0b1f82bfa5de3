/*
 * Tests that offset_coordinate() adds an offset to an origin and keeps the result within
 * kMaxCoordinate either way, whatever double comes in.
 */
#include "platform/core/coordinates.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {
namespace {

TEST(Coordinates, NumbersFromPagesStayFarInsideInt) {
  struct Case {
    int origin;
    double offset;
    int expected;
  };
  const double huge = std::numeric_limits<double>::max();
  // 100 - 20.6 must give 79: cutting the offset to -20 before adding would give 80. INT_MAX + 1
  // would overflow in int arithmetic, and NaN gives 0, not the origin.
  const Case cases[] = {
      {0, 80.4, 80},
      {100, -20.6, 79},
      {12, 2147483647.0, kMaxCoordinate},
      {-12, -2147483648.0, -kMaxCoordinate},
      {INT_MAX, 1.0, kMaxCoordinate},
      {INT_MIN, -1.0, -kMaxCoordinate},
      {5, huge, kMaxCoordinate},
      {5, -huge, -kMaxCoordinate},
      {5, std::nan(""), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset_coordinate(c.origin, c.offset), c.expected) << c.origin << " + " << c.offset;
  }
  // With a window's origin on screen added, it still fits X11's 16-bit coordinates.
  EXPECT_LE(kMaxCoordinate * 2, INT16_MAX + 1);
}

}  // namespace
}  // namespace platform
