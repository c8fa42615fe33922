#pragma once

#include <cstdint>

namespace glim::test {

// What the Wayland test window paints at its pixel (x, y): lopsided enough
// that a shift, a flip or swapped channels all show, and different for each
// `seed`, so that two windows can be told apart.
struct PatternColor {
  uint8_t Red, Green, Blue;
  bool operator==(const PatternColor& o) const {
    return Red == o.Red && Green == o.Green && Blue == o.Blue;
  }
};

inline PatternColor PatternAt(int x, int y, int seed) {
  return PatternColor{static_cast<uint8_t>(x * 7 + y + seed * 40),
                      static_cast<uint8_t>(y * 3 + seed * 90),
                      static_cast<uint8_t>((x ^ (y * 5)) + seed)};
}

}  // namespace glim::test
