#pragma once

#include <cstdint>

namespace glim::test {

// The picture the test window paints into its client area: no two pixels of a
// 256x256 block alike, so a copy shifted by one pixel, or a row read from the
// wrong place, never matches. `base` tells one window's picture from another's.
struct PatternColor {
  uint8_t Red;
  uint8_t Green;
  uint8_t Blue;
};

inline PatternColor PatternAt(int x, int y, uint8_t base) {
  return PatternColor{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5 + 3 * x), base};
}

}  // namespace glim::test
