#pragma once

#include <array>
#include <cstdint>

#include "core/color.h"

namespace glim {

// The 20 static colours of the stock default palette, in its order: the first
// ten stand at the start of a 256-entry system palette, the last ten at its end.
const std::array<RgbColor, 20>& StockDefaultPalette();

// The 6x6x6 colour cube: six levels per channel in steps of 51, from 0 to 255.
inline constexpr int kCubeLevels = 6;
inline constexpr int kCubeStep = 51;

// The cube's colour at the given levels (each 0 to 5).
constexpr RgbColor CubeColor(int red_level, int green_level, int blue_level) {
  return RgbColor{static_cast<uint8_t>(kCubeStep * red_level),
                  static_cast<uint8_t>(kCubeStep * green_level),
                  static_cast<uint8_t>(kCubeStep * blue_level)};
}

// The cube's 216 colours, red slowest, blue fastest: entry 36 r + 6 g + b.
const std::array<RgbColor, 216>& ColorCube();

// The halftone palette: 256 colours spread evenly over the colour space. The
// same table in every build, so the same pixels give the same bytes everywhere.
// Layout: 0-9 the first ten static colours; 10-225 a 6x6x6 cube (red slowest,
// steps of 51); 226-245 a ramp of twenty greys between the cube's greys;
// 246-255 the last ten static colours.
const std::array<RgbColor, 256>& HalftonePalette();

}  // namespace glim
