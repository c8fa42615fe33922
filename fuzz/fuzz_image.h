#pragma once

// Images for the writer targets: built from the fuzzer's bytes, and read back
// pixel by pixel from the working image's documented memory layout, so the
// expected pixels of a file do not come from the writers' own row code.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/capture_bitmap.h"
#include "fuzz/byte_reader.h"

namespace glim::fuzz {

// Red, green, blue bytes, rows top first, no padding.
using Rgb = std::vector<uint8_t>;

// A 24-bit image of 1..128 x 1..64 pixels. The first bytes give the size and
// how the pixels are drawn: free colours from the bytes, or a small set of
// colours indexed by the bytes (long runs, few colours: the cases where
// palettes are exact and run-length paths are taken).
inline CaptureBitmap MakeImage(ByteReader& in) {
  const int width = 1 + in.Pick(128);
  const int height = 1 + in.Pick(64);
  const uint8_t mode = in.Next();
  CaptureBitmap image;
  image.Reset(width, height, 24);
  std::vector<RgbColor> colors;
  if (mode & 1) {
    const int count = 1 + (mode >> 1) % 16;
    for (int i = 0; i < count; ++i) colors.push_back(RgbColor{in.Next(), in.Next(), in.Next()});
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (colors.empty()) {
        image.SetPixel(x, y, RgbColor{in.Next(), in.Next(), in.Next()});
      } else {
        image.SetPixel(x, y, colors[in.Next() % colors.size()]);
      }
    }
  }
  return image;
}

// The palette index of pixel (x, y) of an image of 8 bits or fewer.
inline uint32_t IndexAt(const CaptureBitmap& image, int x, int y) {
  const uint8_t* row = image.Row(y);
  switch (image.BitsPerPixel()) {
    case 8:
      return row[x];
    case 4:
      return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
    default:
      return (row[x / 8] >> (7 - x % 8)) & 1;
  }
}

inline uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
inline uint8_t Widen6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The colour of pixel (x, y) at any depth: rows top first, `Stride()` bytes
// apart; 24 and 32 bits blue, green, red; 15 bits 0RRRRRGG GGGBBBBB and 16 bits
// RRRRRGGG GGGBBBBB, low byte first, 5 and 6-bit parts widened by repeating
// their top bits; 1, 4 and 8 bits index the palette from the most significant
// bits, an index beyond it reading as black.
inline RgbColor ColorAt(const CaptureBitmap& image, int x, int y) {
  const uint8_t* row = image.Row(y);
  const int bits = image.BitsPerPixel();
  if (bits == 24 || bits == 32) {
    const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
    return RgbColor{p[2], p[1], p[0]};
  }
  if (bits == 15 || bits == 16) {
    const uint32_t v = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
    if (bits == 16) return RgbColor{Widen5(v >> 11), Widen6((v >> 5) & 63), Widen5(v & 31)};
    return RgbColor{Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31)};
  }
  const uint32_t index = IndexAt(image, x, y);
  const auto& palette = image.Palette();
  return index < palette.size() ? palette[index] : RgbColor{};
}

inline Rgb ExpectedRgb(const CaptureBitmap& image) {
  Rgb out;
  out.reserve(static_cast<size_t>(image.Width()) * image.Height() * 3);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const RgbColor c = ColorAt(image, x, y);
      out.insert(out.end(), {c.Red, c.Green, c.Blue});
    }
  }
  return out;
}

inline uint32_t Packed(RgbColor c) {
  return (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
}

// The image's colours, sorted, each once.
inline std::vector<uint32_t> DistinctColors(const CaptureBitmap& image) {
  std::vector<uint32_t> colors;
  colors.reserve(static_cast<size_t>(image.Width()) * image.Height());
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) colors.push_back(Packed(ColorAt(image, x, y)));
  }
  std::sort(colors.begin(), colors.end());
  colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  return colors;
}

// The first position where two pixel lists differ, or -1.
inline long FirstDifference(const Rgb& a, const Rgb& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i / 3);
  }
  return -1;
}

}  // namespace glim::fuzz
