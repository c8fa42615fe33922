#include "core/fixed_palettes.h"

#include <cstddef>

namespace glim {

const std::array<RgbColor, 20>& StockDefaultPalette() {
  static const std::array<RgbColor, 20> kPalette = {{
      {0, 0, 0},        // black
      {128, 0, 0},      // maroon
      {0, 128, 0},      // green
      {128, 128, 0},    // olive
      {0, 0, 128},      // navy
      {128, 0, 128},    // purple
      {0, 128, 128},    // teal
      {192, 192, 192},  // silver
      {192, 220, 192},  // money green
      {166, 202, 240},  // sky blue
      {255, 251, 240},  // cream
      {160, 160, 164},  // medium grey
      {128, 128, 128},  // grey
      {255, 0, 0},      // red
      {0, 255, 0},      // lime
      {255, 255, 0},    // yellow
      {0, 0, 255},      // blue
      {255, 0, 255},    // fuchsia
      {0, 255, 255},    // aqua
      {255, 255, 255},  // white
  }};
  return kPalette;
}

namespace {

std::array<RgbColor, 216> MakeCube() {
  std::array<RgbColor, 216> cube{};
  std::size_t n = 0;
  for (int r = 0; r < kCubeLevels; ++r)
    for (int g = 0; g < kCubeLevels; ++g)
      for (int b = 0; b < kCubeLevels; ++b) cube[n++] = CubeColor(r, g, b);
  return cube;
}

std::array<RgbColor, 256> MakeHalftone() {
  std::array<RgbColor, 256> table{};
  const auto& stock = StockDefaultPalette();
  std::size_t n = 0;
  for (std::size_t i = 0; i < 10; ++i) table[n++] = stock[i];
  for (const RgbColor& color : ColorCube()) table[n++] = color;
  // 255 * k / 21 never lands on a cube grey (a multiple of 51).
  for (int k = 1; k <= 20; ++k) {
    const auto v = static_cast<uint8_t>((255 * k + 10) / 21);
    table[n++] = RgbColor{v, v, v};
  }
  for (std::size_t i = 10; i < 20; ++i) table[n++] = stock[i];
  return table;
}

}  // namespace

const std::array<RgbColor, 216>& ColorCube() {
  static const std::array<RgbColor, 216> kCube = MakeCube();
  return kCube;
}

const std::array<RgbColor, 256>& HalftonePalette() {
  static const std::array<RgbColor, 256> kPalette = MakeHalftone();
  return kPalette;
}

}  // namespace glim
