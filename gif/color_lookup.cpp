#include "gif/color_lookup.h"

#include <algorithm>
#include <cstdlib>

namespace glim {

TFastColorLookup::TFastColorLookup(const std::vector<RgbColor>& palette)
    : TColorLookup(static_cast<int>(std::min<size_t>(palette.size(), 256))),
      cells_(kCells, kEmptyCell) {
  for (int i = 0; i < ColorCount(); ++i) {
    const RgbColor c = palette[static_cast<size_t>(i)];
    entries_[static_cast<size_t>(i)] = c;
    int16_t& cell = cells_[static_cast<size_t>(CellOf(c.Red, c.Green, c.Blue))];
    // Of several entries in one cell, the lowest index holds it.
    if (cell == kEmptyCell) cell = static_cast<int16_t>(i);
  }
}

ColorMatch TFastColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue) {
  int16_t& cell = cells_[static_cast<size_t>(CellOf(red, green, blue))];
  if (cell == kEmptyCell) {
    int best = 0;
    int best_distance = 3 * 255 + 1;
    for (int i = 0; i < ColorCount(); ++i) {
      const RgbColor& e = entries_[static_cast<size_t>(i)];
      const int distance =
          std::abs(red - e.Red) + std::abs(green - e.Green) + std::abs(blue - e.Blue);
      // Strictly smaller: the lowest index wins a tie.
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    cell = static_cast<int16_t>(best);
  }
  const auto index = static_cast<uint8_t>(cell);
  return ColorMatch{index, entries_[index]};
}

ColorMatch TNetscapeColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue) {
  const int r = (red + 3) / 51;
  const int g = (green + 3) / 51;
  const int b = (blue + 3) / 51;
  return ColorMatch{static_cast<uint8_t>(36 * r + 6 * g + b),
                    RgbColor{static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                             static_cast<uint8_t>(51 * b)}};
}

ColorMatch TGrayScaleLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue) {
  const auto y = static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
  return ColorMatch{y, RgbColor{y, y, y}};
}

ColorMatch TMonochromeLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue) {
  const int s = 77 * red + 150 * green + 29 * blue;
  if (s > 127 * 256) return ColorMatch{1, RgbColor{255, 255, 255}};
  return ColorMatch{0, RgbColor{0, 0, 0}};
}

}  // namespace glim
