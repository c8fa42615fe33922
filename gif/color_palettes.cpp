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
  return {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
}

ColorPalette BuildMonochromePalette() { return {{0, 0, 0}, {255, 255, 255}}; }

ColorPalette BuildGreyPalette() {
  ColorPalette palette(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    palette[static_cast<size_t>(i)] = RgbColor{v, v, v};
  }
  return palette;
}

ColorPalette BuildCubePalette() {
  ColorPalette palette;
  palette.reserve(216);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        palette.push_back(RgbColor{static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                                   static_cast<uint8_t>(51 * b)});
  return palette;
}

ColorPalette BuildOptimizedPalette(const TDIBReader& reader, int count, int depth,
                                   bool with_system_colors) {
  const int limit = with_system_colors ? kFramedQuantizerColors : count;
  std::vector<RgbColor> colors;
  {
    TColorQuantizer quantizer(limit, depth);
    quantizer.ScanImage(reader);
    colors = quantizer.ReadPalette();
  }
  colors.resize(static_cast<size_t>(limit), RgbColor{0, 0, 0});
  if (!with_system_colors) return colors;

  const auto& stock = StockDefaultPalette();
  ColorPalette palette;
  palette.reserve(256);
  palette.insert(palette.end(), stock.begin(), stock.begin() + kSystemColorsEachEnd);
  palette.insert(palette.end(), colors.begin(), colors.end());
  palette.insert(palette.end(), stock.begin() + kSystemColorsEachEnd, stock.end());
  return palette;
}

}  // namespace glim
