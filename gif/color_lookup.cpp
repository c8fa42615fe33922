/*
 * Maps a colour to a palette index, either by a cached nearest-entry search or by plain arithmetic
 * for the cube, the greys and black and white. The arithmetic lookups never see a palette, so
 * their indices fit only a palette laid out in the same order. The searching lookup seeds its
 * cells from the palette and fills the others as queries arrive, so MatchColor changes the object.
 */
#include "gif/color_lookup.h"

#include <algorithm>
#include <cstdlib>

#include "core/fixed_palettes.h"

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
    by_red_.push_back(SortedEntry{c.Red, c.Green, c.Blue, static_cast<int16_t>(i)});
  }
  std::stable_sort(by_red_.begin(), by_red_.end(),
                   [](const SortedEntry& a, const SortedEntry& b) { return a.Red < b.Red; });
}

ColorMatch TFastColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue) {
  int16_t& cell = cells_[static_cast<size_t>(CellOf(red, green, blue))];
  if (cell == kEmptyCell && !by_red_.empty()) {
    // The nearest entry by the sum of channel distances, the lowest index on a
    // tie: walk outwards from the first entry of this red in both directions
    // until red alone is farther than the best distance found.
    int best = 256;
    // One more than the largest possible sum, 765, so the first entry examined replaces it and
    // best cannot stay at 256.
    int best_distance = 3 * 255 + 1;
    const SortedEntry* const first = by_red_.data();
    const SortedEntry* const end = first + by_red_.size();
    const SortedEntry* const start = std::lower_bound(
        first, end, red, [](const SortedEntry& e, int value) { return e.Red < value; });
    // The bound is <= so that ties are still seen: with a best distance of 10, an entry 10 away in
    // red alone and with a lower index must win.
    for (const SortedEntry* e = start; e != end && e->Red - red <= best_distance; ++e) {
      const int distance = e->Red - red + std::abs(green - e->Green) + std::abs(blue - e->Blue);
      if (distance < best_distance || (distance == best_distance && e->Index < best)) {
        best_distance = distance;
        best = e->Index;
      }
    }
    for (const SortedEntry* e = start; e != first && red - e[-1].Red <= best_distance; --e) {
      const SortedEntry& f = e[-1];
      const int distance = red - f.Red + std::abs(green - f.Green) + std::abs(blue - f.Blue);
      if (distance < best_distance || (distance == best_distance && f.Index < best)) {
        best_distance = distance;
        best = f.Index;
      }
    }
    cell = static_cast<int16_t>(best);
  }
  // A cell is still empty here only when the palette had no entries; the result is then index 0
  // with the default colour of entries_.
  const auto index = static_cast<uint8_t>(cell == kEmptyCell ? 0 : cell);
  return ColorMatch{index, entries_[index]};
}

ColorMatch TNetscapeColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue) {
  // The step up comes at 48, not halfway: 47 gives 50 / 51 = 0, 48 gives 51 / 51 = 1, and 255
  // gives 258 / 51 = 5, the top level.
  const int r = (red + 3) / kCubeStep;
  const int g = (green + 3) / kCubeStep;
  const int b = (blue + 3) / kCubeStep;
  return ColorMatch{static_cast<uint8_t>((r * kCubeLevels + g) * kCubeLevels + b),
                    CubeColor(r, g, b)};
}

ColorMatch TGrayScaleLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue) {
  // The weights add up to 256, so white gives 255 and the result fits a byte.
  const auto y = static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
  return ColorMatch{y, RgbColor{y, y, y}};
}

ColorMatch TMonochromeLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue) {
  const int s = 77 * red + 150 * green + 29 * blue;
  // A grey of 127 gives exactly 127 * 256 and stays black; 128 is the first white one.
  if (s > 127 * 256) return ColorMatch{1, kWhite};
  return ColorMatch{0, kBlack};
}

}  // namespace glim
