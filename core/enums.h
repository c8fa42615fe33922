#pragma once

#include <cstdint>

namespace glim {

enum class OutputFormat : uint8_t { Bmp = 0, Jpg = 1, Gif = 2, Png = 3, Tif = 4 };

enum class BmpBitDepth : uint8_t {
  Device = 0,  // the display's own depth
  Bits1 = 1,
  Bits4 = 2,
  Bits8 = 3,
  Bits15 = 4,
  Bits16 = 5,
  Bits24 = 6,
  Bits32 = 7,
};

// Code 0 is the value of a record that no command line has set yet.
enum class ColorReductionMethod : uint8_t {
  WinSystem = 1,
  WinHalftone = 2,
  WinGrayscale = 3,
  Monochrome = 4,
  Grayscale = 5,
  Netscape = 6,
  Optimized = 7,
  WinOptimized = 8,
};

enum class DitherMethod : uint8_t {
  Nearest = 0,
  FloydSteinberg = 1,
  Stucki = 2,
  Sierra = 3,
  JarvisJudiceNinke = 4,
  StevensonArce = 5,
  Burkes = 6,
};

// Any value but Rle means Lzw.
enum class GifCompressionMethod : uint8_t { Lzw = 0, Rle = 1 };

}  // namespace glim
