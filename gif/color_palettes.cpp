/*
 * Builds palettes as new vectors, copied from fixed tables, computed, or gathered from the image
 * by the octree quantizer. An optimized palette is padded to a size set by the arguments, so its
 * length does not tell how many colours the image gave.
 */
#include "gif/color_palettes.h"

#include <algorithm>

#include "core/fixed_palettes.h"
#include "gif/color_quantizer.h"

namespace glim {

namespace {

// The system colours frame a 256-entry palette: ten at each end.
constexpr int kSystemColorsEachEnd = 10;
constexpr int kFramedQuantizerColors = 256 - 2 * kSystemColorsEachEnd;  // 236

}  // namespace

ColorPalette BuildStockDefaultPalette() {
  const auto& stock = StockDefaultPalette();
  return ColorPalette(stock.begin(), stock.end());
}

ColorPalette BuildHalftonePalette() {
  const auto& halftone = HalftonePalette();
  return ColorPalette(halftone.begin(), halftone.end());
}

ColorPalette BuildWindowsGreyPalette() {
  return {kBlack, {128, 128, 128}, {192, 192, 192}, kWhite};
}

ColorPalette BuildMonochromePalette() { return {kBlack, kWhite}; }

ColorPalette BuildGreyPalette() {
  ColorPalette palette(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    palette[static_cast<size_t>(i)] = RgbColor{v, v, v};
  }
  return palette;
}

ColorPalette BuildCubePalette() {
  const auto& cube = ColorCube();
  return ColorPalette(cube.begin(), cube.end());
}

ColorPalette BuildOptimizedPalette(const TDIBReader& reader, int count, int depth,
                                   bool with_system_colors) {
  const int limit = with_system_colors ? kFramedQuantizerColors : count;
  std::vector<RgbColor> colors;
  {
    // The inner scope frees the quantizer's nodes before the palette is put together.
    TColorQuantizer quantizer(limit, depth);
    quantizer.ScanImage(reader);
    colors = quantizer.ReadPalette();
  }
  // The quantizer returns at most limit colours, so this only ever adds entries: 3 colours with a
  // limit of 16 are followed by 13 black ones.
  colors.resize(static_cast<size_t>(limit), kBlack);
  if (!with_system_colors) return colors;

  const auto& stock = StockDefaultPalette();
  ColorPalette palette;
  palette.reserve(256);
  palette.insert(palette.end(), stock.begin(), stock.begin() + kSystemColorsEachEnd);
  palette.insert(palette.end(), colors.begin(), colors.end());
  // Quantizer colours take indices 10 to 245, which leaves 246 to 255 for the last ten static
  // colours.
  palette.insert(palette.end(), stock.begin() + kSystemColorsEachEnd, stock.end());
  return palette;
}

}  // namespace glim
