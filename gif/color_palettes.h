#pragma once

#include <vector>

#include "core/color.h"

namespace glim {

class TDIBReader;

// The palettes a 24-bit image is reduced to: 1 to 256 entries in palette order.
using ColorPalette = std::vector<RgbColor>;

// The 20 static colours of the stock default palette.
ColorPalette BuildStockDefaultPalette();
// The halftone palette: 256 entries, the same table in every build.
ColorPalette BuildHalftonePalette();
// 4 greys: black, (128, 128, 128), (192, 192, 192), white.
ColorPalette BuildWindowsGreyPalette();
// 0 black, 1 white.
ColorPalette BuildMonochromePalette();
// 256 greys, entry i = (i, i, i).
ColorPalette BuildGreyPalette();
// The 6x6x6 cube: entry 36 r + 6 g + b = (51 r, 51 g, 51 b), blue fastest.
ColorPalette BuildCubePalette();

// An octree palette of the image. Without system colours: `count` entries
// (1 to 256), the quantizer's colours in its order, then black. With them:
// 256 entries, the first ten static colours, up to 236 quantizer colours
// (then black), the last ten static colours; `count` is not read. `depth` is
// the tree depth (1 to 8). Throws GIFException for a count or depth out of range.
ColorPalette BuildOptimizedPalette(const TDIBReader& reader, int count, int depth,
                                   bool with_system_colors);

}  // namespace glim
