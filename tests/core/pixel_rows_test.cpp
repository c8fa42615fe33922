/*
 * Checks how stored rows of each bit depth are turned into 24-bit pixels, as RGB by RowToRgb and
 * as BGR by RowAsBgr. One table of hand-made rows feeds both, since the two results differ only in
 * the order of the bytes within a pixel.
 */
#include "core/pixel_rows.h"

#include <gtest/gtest.h>

#include "tests/output/writer_fixtures.h"

namespace glim {
namespace {

using namespace testing_writers;

// Comparing pointers, not bytes, proves that a 24-bit row is returned as stored and not copied to
// the scratch buffer.
TEST(PixelRows, TwentyFourBitsAreReadInPlace) {
  const CaptureBitmap image = MakeF();
  uint8_t scratch[18];
  EXPECT_EQ(RowAsBgr(image, 2, scratch), image.Row(2));
}

struct DepthCase {
  const char* name;
  int bits;
  // Holds just the bytes that carry pixels; the test copies them to the start of the row.
  std::vector<uint8_t> row;  // the stored row of a 3-pixel image
  std::vector<RgbColor> palette;
  RgbPixels rgb;  // what RowToRgb gives
};

class PixelRowsDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(PixelRowsDepthTest, ReadsEachDepth) {
  const DepthCase& c = GetParam();
  CaptureBitmap image;
  image.Reset(3, 1, c.bits);
  image.SetPalette(c.palette);
  std::copy(c.row.begin(), c.row.end(), image.Row(0));
  RgbPixels rgb(9);
  RowToRgb(image, 0, rgb.data());
  EXPECT_EQ(rgb, c.rgb);
  uint8_t scratch[9];
  const uint8_t* bgr = RowAsBgr(image, 0, scratch);
  for (int i = 0; i < 9; i += 3) {
    EXPECT_EQ(bgr[i], c.rgb[i + 2]);
    EXPECT_EQ(bgr[i + 1], c.rgb[i + 1]);
    EXPECT_EQ(bgr[i + 2], c.rgb[i]);
  }
}

// One- and four-bit pixels are read from the high bits down: 0x21 is index 2, then 1. Fifteen- and
// sixteen-bit pixels are stored low byte first: 0x10, 0x84 is 0x8410, with red 16, green 32 and
// blue 16. Widening must fill the low bits too, as in 16 * 8 + 16 / 4 = 132 and 32 * 4 + 32 / 16 =
// 130.
INSTANTIATE_TEST_SUITE_P(
    Depths, PixelRowsDepthTest,
    ::testing::Values(
        DepthCase{
            "Bits1", 1, {0b10100000}, {kBlack, kWhite}, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        DepthCase{"Bits4",
                  4,
                  {0x21, 0x70},
                  {kBlack, kWhite, kRed},
                  {255, 0, 0, 255, 255, 255, 0, 0, 0}},  // index 7: beyond the palette, black
        DepthCase{
            "Bits8", 8, {2, 0, 1}, {kBlack, kWhite, {1, 2, 3}}, {1, 2, 3, 0, 0, 0, 255, 255, 255}},
        DepthCase{"Bits15",
                  15,
                  {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00},
                  {},
                  {255, 0, 0, 0, 255, 0, 0, 0, 255}},
        DepthCase{"Bits16",
                  16,
                  {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84},
                  {},
                  {255, 0, 0, 0, 255, 0, 132, 130, 132}},
        DepthCase{"Bits24", 24, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
        DepthCase{
            "Bits32", 32, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, {}, {3, 2, 1, 6, 5, 4, 9, 8, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// Source and target are the same row, so a pixel's red must be read before blue is written over
// it.
TEST(PixelRows, SwapRedBlueWorksInPlace) {
  uint8_t row[6] = {1, 2, 3, 4, 5, 6};
  SwapRedBlue(row, row, 2);
  EXPECT_EQ(RgbPixels(row, row + 6), (RgbPixels{3, 2, 1, 6, 5, 4}));
}

}  // namespace
}  // namespace glim
