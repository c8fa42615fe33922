#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/color.h"

namespace glim::test {

// A PNG file decoded by libpng: RGB pixels, rows from the top.
struct DecodedImage {
  int Width = 0;
  int Height = 0;
  std::vector<RgbColor> Pixels;
  RgbColor At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

std::optional<DecodedImage> ReadPngFile(const std::string& path);
std::optional<DecodedImage> ReadPngBytes(const std::string& bytes);

}  // namespace glim::test
