/*
 * Inverts and greys captures in place, both through one walk over the pixels that takes each as
 * blue, green, red.
 */
#include "capture/pixel_filters.h"

namespace glim {

uint8_t GreyLevel(uint8_t red, uint8_t green, uint8_t blue) {
  const int sum = 30 * red + 59 * green + 11 * blue;  // 100 * Y
  int y = sum / 100;
  const int rest = sum % 100;
  // An exact half goes to the even level: red 5 alone gives sum 150, so y = 1 becomes 2.
  if (rest > 50 || (rest == 50 && (y & 1) != 0)) ++y;
  return static_cast<uint8_t>(y);
}

namespace {

// Filters touch only the pixel bytes of each row, never the row padding.
template <typename PixelOp>
void ForEachPixel(CaptureBitmap& image, PixelOp op) {
  if (image.BitsPerPixel() != 24) return;
  const size_t row_bytes = static_cast<size_t>(image.Width()) * 3;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* p = image.Row(y);
    for (const uint8_t* end = p + row_bytes; p != end; p += 3) op(p);
  }
}

}  // namespace

void InvertPixels(CaptureBitmap& image) {
  ForEachPixel(image, [](uint8_t* p) {
    p[0] = static_cast<uint8_t>(255 - p[0]);
    p[1] = static_cast<uint8_t>(255 - p[1]);
    p[2] = static_cast<uint8_t>(255 - p[2]);
  });
}

void GreyPixels(CaptureBitmap& image) {
  ForEachPixel(image, [](uint8_t* p) { p[0] = p[1] = p[2] = GreyLevel(p[2], p[1], p[0]); });
}

void ApplyFilters(const JobSettings& settings, CaptureBitmap& image) {
  // The order shows on exact halves: red 5 alone inverts to 250, 255, 255 and greys to 254, while
  // greying first would end at 253.
  if (settings.InvertFilter) InvertPixels(image);
  if (settings.GrayscaleFilter) GreyPixels(image);
}

}  // namespace glim
