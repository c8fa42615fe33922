#pragma once

#include <cstdint>
#include <string>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/wayland/test_pattern.h"

namespace glim::test {

// How the PNG file at `path` differs from `width` x `height` pixels of the
// test window's pattern of `seed` seen from the screen's (left, top): empty
// when it is exactly that, else its size or the count of wrong pixels and
// the first of them.
inline std::string PatternPngMismatch(const std::string& path, int left, int top, int width,
                                      int height, int seed) {
  const testing_writers::Decoded d = testing_writers::DecodePng(testing_writers::ReadAll(path));
  if (!d.ok) return path + ": " + d.error;
  if (d.width != width || d.height != height) {
    return path + ": " + std::to_string(d.width) + "x" + std::to_string(d.height) + ", not " +
           std::to_string(width) + "x" + std::to_string(height);
  }
  int64_t differ = 0;
  std::string first;
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      const PatternColor want = PatternAt(left + x, top + y, seed);
      const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * d.width + x) * 3];
      if (got[0] == want.Red && got[1] == want.Green && got[2] == want.Blue) continue;
      if (differ++ == 0) {
        first = "at (" + std::to_string(x) + "," + std::to_string(y) + "): got (" +
                std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                std::to_string(got[2]) + ")";
      }
    }
  }
  if (differ == 0) return "";
  return path + ": " + std::to_string(differ) + " pixels unlike the pattern, the first " + first;
}

}  // namespace glim::test
