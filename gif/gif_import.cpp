// The import of the 24-bit working image into a GIF frame. Kept apart from
// gif_image.cpp because it is the one place that calls the colour reduction.
#include <string>
#include <utility>

#include "gif/color_reduction.h"
#include "gif/gif_exception.h"
#include "gif/gif_image.h"

namespace glim {

void TGIFImage::Assign(const CaptureBitmap& image) {
  Clear();
  auto frame = std::make_unique<TGIFSubImage>(*this);
  // A frame that fails to load is destroyed here and never joins the list.
  frame->LoadFrameFromBitmap(image);
  FrameList.Add(std::move(frame));
}

void TGIFSubImage::LoadFrameFromBitmap(const CaptureBitmap& source) {
  Clear();
  if (source.Empty()) return;  // an empty frame: no table, no indices

  const int width = source.Width();
  const int height = source.Height();
  if (width > 65535 || height > 65535) {
    throw GIFException("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels is too large for GIF: at most 65535 x 65535");
  }
  SetWidth(width);
  SetHeight(height);

  const GifSettings& settings = Image().Settings();
  IndexedImage reduced =
      ReduceToIndexed(source, settings.ColorReduction, settings.Dither, settings.ReductionBits);
  // A palette without colours gives an empty result; its rows must not be read.
  const size_t pixel_count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (reduced.Width != width || reduced.Height != height || reduced.Pixels.size() != pixel_count) {
    throw GIFException("Color reduction gave a " + std::to_string(reduced.Width) + " x " +
                       std::to_string(reduced.Height) + " image for a " + std::to_string(width) +
                       " x " + std::to_string(height) + " source");
  }

  // All 256 entries, as they are: neither merged, sorted nor trimmed.
  LocalColors.Assign(reduced.ColorTable.data(), static_cast<int>(reduced.ColorTable.size()));
  // Rows of the indexed image are exactly `width` bytes with nothing between
  // them, the layout of PixelIndices, so the frame takes the buffer over.
  // The reduced image is not kept: saving never reads it.
  PixelIndices = std::move(reduced.Pixels);
}

}  // namespace glim
