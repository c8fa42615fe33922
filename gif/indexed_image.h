#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/color.h"

namespace glim {

// The result of colour reduction: one palette index per pixel, rows from the
// top, each row exactly Width bytes. Entries 0 to ImportantColors - 1 of the
// colour table are the palette; the rest are black. Every pixel is below
// ImportantColors.
struct IndexedImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
  std::array<RgbColor, 256> ColorTable{};
  int ImportantColors = 0;
};

}  // namespace glim
