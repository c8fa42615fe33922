/*
 * Checks the conversion of raw server pixels against a model of its own: Encode packs known
 * colours into rows as a layout describes, ConvertRows unpacks them into a CaptureBitmap, and
 * Representable, given widths from MaskBits, tells which colour must come back after the loss of
 * bits. Targets are larger than the source and prefilled with a marker colour, so a write outside
 * the wanted rectangle shows up as a mismatch. Further tests cover refused layouts, colormap
 * pixels and row padding.
 */
#include "platform/x11/x11_pixel_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace glim {
namespace {

struct LayoutCase {
  const char* name;
  PixelLayout layout;
};

// Encodes a colour as the server would: each channel scaled to its mask's
// width, placed by the mask, stored in the layout's byte order.
void Encode(const PixelLayout& layout, RgbColor color, uint8_t* out) {
  // The mask must not be zero, or the search for its lowest set bit would not end. For mask 0xf800
  // the shift is 11 and max is 31, so 200 becomes 24 and lands as 0xc000.
  auto place = [](uint8_t value, uint32_t mask) {
    int shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    const uint32_t max = mask >> shift;
    return static_cast<uint32_t>(std::lround(value * double(max) / 255.0)) << shift;
  };
  const uint32_t v = place(color.Red, layout.RedMask) | place(color.Green, layout.GreenMask) |
                     place(color.Blue, layout.BlueMask);
  const int bytes = layout.BitsPerPixel / 8;
  for (int i = 0; i < bytes; ++i) {
    // With the most significant byte first, a 16-bit pixel takes shift 8 for byte 0 and shift 0
    // for byte 1.
    const int shift = layout.LsbFirst ? 8 * i : 8 * (bytes - 1 - i);
    out[i] = static_cast<uint8_t>(v >> shift);
  }
}

// The colour a channel of `bits` bits can hold nearest to `value`.
uint8_t Representable(uint8_t value, int bits) {
  // Scales down and back up, rounding both times: 200 in 5 bits is 24, which returns as 197. With
  // 10 bits it is 802, which returns as 200.
  const double max = (1 << bits) - 1;
  return static_cast<uint8_t>(std::lround(std::lround(value * max / 255.0) * 255.0 / max));
}

// Counts set bits wherever the mask lies, so 0x07e0 gives 6.
int MaskBits(uint32_t mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += mask & 1u;
  return n;
}

class PixelLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PixelLayoutTest, ConvertsEveryPixelOfOddWidths) {
  const PixelLayout& layout = GetParam().layout;
  ASSERT_TRUE(IsConvertible(layout));
  // Widths around the four-pixel step of the fast path; a lopsided image.
  for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 33}) {
    const int height = 3;
    const size_t stride = ZPixmapStride(width, layout.BitsPerPixel, 32);
    std::vector<uint8_t> source(stride * height, 0xee);  // padding holds garbage
    // The casts wrap modulo 256, so neighbouring pixels and the three channels differ, and swapped
    // channels or shifted rows do not go unnoticed.
    auto color_at = [](int x, int y) {
      return RgbColor{static_cast<uint8_t>(x * 37 + y * 101), static_cast<uint8_t>(255 - x * 13),
                      static_cast<uint8_t>(y * 90 + x)};
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        Encode(layout, color_at(x, y), &source[y * stride + x * layout.BitsPerPixel / 8]);
      }
    }
    CaptureBitmap image;
    // Placed at (2, 1), the source leaves two spare columns on the left, one on the right, and one
    // row above and below.
    image.Reset(width + 3, height + 2, 24);
    const RgbColor marker{9, 8, 7};
    for (int y = 0; y < height + 2; ++y) {
      for (int x = 0; x < width + 3; ++x) image.SetPixel(x, y, marker);
    }
    ConvertRows(layout, source.data(), stride, width, height, image, 2, 1);
    for (int y = 0; y < height + 2; ++y) {
      for (int x = 0; x < width + 3; ++x) {
        const bool inside = x >= 2 && x < width + 2 && y >= 1 && y < height + 1;
        RgbColor want = marker;
        if (inside) {
          const RgbColor c = color_at(x - 2, y - 1);
          want = {Representable(c.Red, MaskBits(layout.RedMask)),
                  Representable(c.Green, MaskBits(layout.GreenMask)),
                  Representable(c.Blue, MaskBits(layout.BlueMask))};
        }
        const RgbColor have = image.PixelAt(x, y);
        ASSERT_EQ(have, want) << GetParam().name << " width " << width << " at " << x << "," << y
                              << " have " << int(have.Red) << "," << int(have.Green) << ","
                              << int(have.Blue) << " want " << int(want.Red) << ","
                              << int(want.Green) << "," << int(want.Blue);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PixelLayoutTest,
    ::testing::Values(LayoutCase{"bgrx32", {32, true, 0xff0000, 0xff00, 0xff, {}}},
                      LayoutCase{"rgbx32", {32, true, 0xff, 0xff00, 0xff0000, {}}},
                      LayoutCase{"xrgb32msb", {32, false, 0xff0000, 0xff00, 0xff, {}}},
                      LayoutCase{"bgr24", {24, true, 0xff0000, 0xff00, 0xff, {}}},
                      LayoutCase{"rgb565", {16, true, 0xf800, 0x07e0, 0x001f, {}}},
                      LayoutCase{"rgb565msb", {16, false, 0xf800, 0x07e0, 0x001f, {}}},
                      LayoutCase{"rgb555", {16, true, 0x7c00, 0x03e0, 0x001f, {}}},
                      LayoutCase{"rgb30", {32, true, 0x3ff00000, 0xffc00, 0x3ff, {}}},
                      LayoutCase{"rgb332", {8, true, 0xe0, 0x1c, 0x03, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 17-bit case has adjoining masks without gaps or overlap, so the width of the red mask is
// what sets it apart.
TEST(PixelLayout, RejectsWhatItCannotRead) {
  struct Case {
    const char* name;
    PixelLayout layout;
  };
  const Case cases[] = {
      {"4 bits per pixel", {4, true, 0x8, 0x6, 0x1, {}}},
      {"12 bits per pixel", {12, true, 0xf00, 0xf0, 0xf, {}}},
      {"no red", {32, true, 0, 0xff00, 0xff, {}}},
      {"gap in a mask", {32, true, 0xf0f000, 0xff00, 0xff, {}}},
      {"mask of 17 bits", {32, true, 0x1ffff, 0xe0000, 0x700000, {}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(IsConvertible(c.layout)) << c.name;
}

// Pixels that index a colormap (PseudoColor, StaticColor, GrayScale,
// StaticGray) take the colour of their entry; one past the colormap is black.
TEST(PixelLayout, ColormapPixelsTakeTheirEntrysColour) {
  PixelLayout layout;
  layout.BitsPerPixel = 8;
  // Zero masks are accepted here because Colors has entries; the "no red" case above has none and
  // is refused.
  layout.RedMask = layout.GreenMask = layout.BlueMask = 0;
  layout.Colors = {{200, 40, 10}, {10, 180, 250}, {0, 0, 0}, {255, 255, 255}, {77, 77, 77}};
  ASSERT_TRUE(IsConvertible(layout));
  const int width = 6;
  // Rows are 8 bytes apart but only 6 pixels wide, so the 0xee bytes are padding. Indices 5 and
  // 255 lie past the five entries and must give black.
  const uint8_t source[2][8] = {{0, 1, 2, 3, 4, 5, 0xee, 0xee}, {4, 3, 255, 1, 0, 1, 0xee, 0xee}};
  CaptureBitmap image;
  image.Reset(width + 1, 3, 24);
  const RgbColor marker{9, 8, 7};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < width + 1; ++x) image.SetPixel(x, y, marker);
  }
  ConvertRows(layout, &source[0][0], sizeof source[0], width, 2, image, 1, 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < width + 1; ++x) {
      RgbColor want = marker;
      if (x >= 1 && y >= 1) {
        const uint8_t index = source[y - 1][x - 1];
        want = index < layout.Colors.size() ? layout.Colors[index] : kBlack;
      }
      EXPECT_EQ(image.PixelAt(x, y), want) << x << "," << y;
    }
  }
  // Only the pixel size changes, so the refusal comes from pairing a colormap with 16 bits.
  layout.BitsPerPixel = 16;
  EXPECT_FALSE(IsConvertible(layout)) << "a colormap's pixels are read as single bytes";
}

// Rows are rounded up to whole pads, given in bits: five 24-bit pixels take 120 bits, padded to
// 128, which is 16 bytes. Three take 72, padded to 96, which is 12.
TEST(PixelLayout, ZPixmapRowsArePaddedToTheScanlinePad) {
  EXPECT_EQ(ZPixmapStride(1, 32, 32), 4u);
  EXPECT_EQ(ZPixmapStride(3, 16, 32), 8u);
  EXPECT_EQ(ZPixmapStride(3, 24, 32), 12u);
  EXPECT_EQ(ZPixmapStride(5, 24, 32), 16u);
  EXPECT_EQ(ZPixmapStride(5, 8, 8), 5u);
  EXPECT_EQ(ZPixmapStride(5, 8, 16), 6u);
}

}  // namespace
}  // namespace glim
