/*
 * Checks the grey formula and the invert and grey filters on small bitmaps built in memory.
 * GreyLevel is tested on its own first; then InvertPixels and ApplyFilters change images in place
 * and single pixels, padding bytes or whole buffers are compared.
 */
#include "capture/pixel_filters.h"

#include <gtest/gtest.h>

#include <random>

namespace glim {
namespace {

// Red weighs 0.3, so 5, 15 and 25 give 1.5, 4.5 and 7.5, which round to the even 2, 4 and 8.
// Rounding halves up would give 5 for the second.
TEST(GreyLevel, RoundsHalvesToEven) {
  struct Case {
    RgbColor in;
    uint8_t grey;
  } cases[] = {{{255, 0, 0}, 76},      {{0, 255, 0}, 150}, {{0, 0, 255}, 28},
               {{255, 255, 255}, 255}, {{0, 0, 0}, 0},     {{5, 0, 0}, 2},
               {{15, 0, 0}, 4},        {{25, 0, 0}, 8},    {{1, 1, 1}, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(GreyLevel(c.in.Red, c.in.Green, c.in.Blue), c.grey)
        << int(c.in.Red) << "," << int(c.in.Green) << "," << int(c.in.Blue);
  }
}

TEST(GreyLevel, MatchesExactArithmeticForEveryColourWithEqualBytes) {
  for (int v = 0; v < 256; ++v) EXPECT_EQ(GreyLevel(v, v, v), v);
}

// Fills only the w * 3 pixel bytes of each row, and the seed makes the content repeatable.
CaptureBitmap Noise(int w, int h, unsigned seed) {
  CaptureBitmap image;
  image.Reset(w, h, 24);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) image.Row(y)[x] = static_cast<uint8_t>(rng());
  return image;
}

TEST(Filters, InvertTwiceRestoresAndPaddingIsNeverTouched) {
  CaptureBitmap image = Noise(5, 3, 1);  // 15 pixel bytes, stride 16
  for (int y = 0; y < 3; ++y) image.Row(y)[15] = 0xAB;
  const CaptureBitmap original = image;
  InvertPixels(image);
  EXPECT_EQ(image.PixelAt(2, 1).Red, 255 - original.PixelAt(2, 1).Red);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(image.Row(y)[15], 0xAB);
  InvertPixels(image);
  EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + image.SizeBytes()),
            std::vector<uint8_t>(original.Data(), original.Data() + original.SizeBytes()));
}

// The order shows in the red pixel: grey first would give 76, then 179 after inverting, instead of
// 178.
TEST(Filters, InvertComesBeforeGrey) {
  CaptureBitmap image;
  image.Reset(2, 1, 24);
  image.SetPixel(0, 0, {255, 255, 255});
  image.SetPixel(1, 0, {255, 0, 0});
  JobSettings settings;
  settings.InvertFilter = settings.GrayscaleFilter = true;
  ApplyFilters(settings, image);
  EXPECT_EQ(image.PixelAt(0, 0), (RgbColor{0, 0, 0}));
  // Red inverts to cyan (0, 255, 255): 0.59 * 255 + 0.11 * 255 = 178.5 -> 178.
  EXPECT_EQ(image.PixelAt(1, 0), (RgbColor{178, 178, 178}));
}

// Both filters are switched on, yet the byte in an 8-bit image must stay 7.
TEST(Filters, OtherDepthsAndEmptyImagesAreLeftAlone) {
  CaptureBitmap image;
  image.Reset(3, 2, 8);
  image.Row(0)[0] = 7;
  JobSettings settings;
  settings.InvertFilter = settings.GrayscaleFilter = true;
  ApplyFilters(settings, image);
  EXPECT_EQ(image.Row(0)[0], 7);
  CaptureBitmap empty;
  ApplyFilters(settings, empty);
  EXPECT_TRUE(empty.Empty());
}

}  // namespace
}  // namespace glim
