#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/color.h"

namespace glim {

// A palette index and the colour of that entry.
struct ColorMatch {
  uint8_t Index = 0;
  RgbColor Color;
};

// Finds the palette entry for one colour.
class TColorLookup {
 public:
  virtual ~TColorLookup() = default;
  // Number of palette entries MatchColor can return; every index is below it.
  int ColorCount() const { return color_count_; }
  virtual ColorMatch MatchColor(uint8_t red, uint8_t green, uint8_t blue) = 0;

 protected:
  explicit TColorLookup(int color_count) : color_count_(color_count) {}

 private:
  int color_count_;
};

// Nearest palette entry by the sum of channel distances, remembered per cell
// of 8x8x8 colours (5 bits per channel). A cell answers for all 512 colours it
// covers with the result of the first query that fell into it, or with the
// lowest-indexed entry whose own colour lies in it, so results depend on the
// order of queries.
class TFastColorLookup final : public TColorLookup {
 public:
  static constexpr int kCells = 32768;
  static constexpr int16_t kEmptyCell = -1;

  // Copies up to 256 entries of the palette.
  explicit TFastColorLookup(const std::vector<RgbColor>& palette);

  ColorMatch MatchColor(uint8_t red, uint8_t green, uint8_t blue) override;

  // Blue highest: (blue div 8) * 1024 + (green div 8) * 32 + red div 8.
  static int CellOf(uint8_t red, uint8_t green, uint8_t blue) {
    return ((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3);
  }

 private:
  std::array<RgbColor, 256> entries_{};
  // The entries ordered by red, then index: a search stops where red alone is
  // farther than the best match so far.
  struct SortedEntry {
    int16_t Red, Green, Blue, Index;
  };
  std::vector<SortedEntry> by_red_;
  std::vector<int16_t> cells_;
};

// The 6x6x6 cube: each channel v goes to level (v + 3) div 51; the index is
// 36 * red level + 6 * green level + blue level.
class TNetscapeColorLookup final : public TColorLookup {
 public:
  TNetscapeColorLookup() : TColorLookup(216) {}
  ColorMatch MatchColor(uint8_t red, uint8_t green, uint8_t blue) override;
};

// 256 greys by luminance: (77 red + 150 green + 29 blue) div 256.
class TGrayScaleLookup final : public TColorLookup {
 public:
  TGrayScaleLookup() : TColorLookup(256) {}
  ColorMatch MatchColor(uint8_t red, uint8_t green, uint8_t blue) override;
};

// Black (0) or white (1): white when 77 red + 150 green + 29 blue > 127 * 256.
class TMonochromeLookup final : public TColorLookup {
 public:
  TMonochromeLookup() : TColorLookup(2) {}
  ColorMatch MatchColor(uint8_t red, uint8_t green, uint8_t blue) override;
};

}  // namespace glim
