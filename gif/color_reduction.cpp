/*
 * Turns a bitmap into an 8-bit indexed image. The arguments are checked first; then a palette is
 * built, a lookup that yields indices into it is chosen, and a ditherer carries the rows from
 * reader to writer. Palette and lookup come from two separate switches over the same method, which
 * have to agree on the order of entries. The lookup and the palette are declared before the
 * ditherer and the writer that refer to them, so they outlive both.
 */
#include "gif/color_reduction.h"

#include <memory>
#include <string>

#include "gif/color_dib.h"
#include "gif/color_lookup.h"
#include "gif/color_palettes.h"
#include "gif/ditherers.h"
#include "gif/gif_exception.h"

namespace glim {

namespace {

// Optimized palettes have 2^bits entries; a GIF colour table holds at most 2^8.
constexpr int kMinReductionBits = 1;
constexpr int kMaxReductionBits = 8;
// The octree files colours by all 8 bits of each channel.
constexpr int kOctreeDepth = 8;

// A range test, which relies on the method codes running without gaps; a code in a gap would pass
// here and end in the throw of BuildPalette.
bool IsKnownMethod(ColorReductionMethod method) {
  const int code = static_cast<int>(method);
  return code >= static_cast<int>(ColorReductionMethod::WinSystem) &&
         code <= static_cast<int>(ColorReductionMethod::WinOptimized);
}

bool IsKnownDither(DitherMethod dither) {
  return static_cast<int>(dither) <= static_cast<int>(DitherMethod::Burkes);
}

ColorPalette BuildPalette(const TDIBReader& reader, ColorReductionMethod method, int bits) {
  switch (method) {
    case ColorReductionMethod::WinSystem:
      return BuildStockDefaultPalette();
    case ColorReductionMethod::WinHalftone:
      return BuildHalftonePalette();
    case ColorReductionMethod::WinGrayscale:
      return BuildWindowsGreyPalette();
    case ColorReductionMethod::Monochrome:
      return BuildMonochromePalette();
    case ColorReductionMethod::Grayscale:
      return BuildGreyPalette();
    case ColorReductionMethod::Netscape:
      return BuildCubePalette();
    case ColorReductionMethod::Optimized:
      // With bits already held to 1 to 8 by ReduceToIndexed, this asks for 2 to 256 entries.
      return BuildOptimizedPalette(reader, 1 << bits, kOctreeDepth, false);
    case ColorReductionMethod::WinOptimized:
      return BuildOptimizedPalette(reader, 256, kOctreeDepth, true);
  }
  throw GIFException("Unsupported colour reduction method " +
                     std::to_string(static_cast<int>(method)));
}

// The three arithmetic lookups match the palettes BuildPalette makes for the same methods; for
// Netscape both sides use 36 r + 6 g + b. Changing the order of one of those palettes means
// changing its lookup too. The default searches the palette itself, so it works with any order.
std::unique_ptr<TColorLookup> CreateLookup(ColorReductionMethod method,
                                           const ColorPalette& palette) {
  switch (method) {
    case ColorReductionMethod::Monochrome:
      return std::make_unique<TMonochromeLookup>();
    case ColorReductionMethod::Grayscale:
      return std::make_unique<TGrayScaleLookup>();
    case ColorReductionMethod::Netscape:
      return std::make_unique<TNetscapeColorLookup>();
    default:
      return std::make_unique<TFastColorLookup>(palette);
  }
}

}  // namespace

IndexedImage ReduceToIndexed(const CaptureBitmap& source, ColorReductionMethod method,
                             DitherMethod dither, int bits) {
  // An unknown code is an error rather than an empty result: an empty image
  // for a non-empty source would leave the GIF frame without its pixels.
  if (source.Empty()) throw GIFException("Invalid image dimensions");
  if (!IsKnownMethod(method)) {
    throw GIFException("Unsupported colour reduction method " +
                       std::to_string(static_cast<int>(method)));
  }
  if (!IsKnownDither(dither)) {
    throw GIFException("Unsupported dither method " + std::to_string(static_cast<int>(dither)));
  }
  // Other methods do not use bits, so they accept any value.
  if (method == ColorReductionMethod::Optimized &&
      (bits < kMinReductionBits || bits > kMaxReductionBits)) {
    throw GIFException("Invalid colour reduction bits " + std::to_string(bits));
  }

  const TDIBReader reader(source);
  // An optimized palette reads the whole image here, before the loop below reads it again for
  // dithering.
  const ColorPalette palette = BuildPalette(reader, method, bits);
  const std::unique_ptr<TColorLookup> lookup = CreateLookup(method, palette);
  const std::unique_ptr<TDitherEngine> ditherer = CreateDitherer(dither, *lookup, source.Width());
  TDIBWriter writer(8, source.Width(), source.Height(), &palette);

  // Top to bottom; the ditherer walks each row in its serpentine order.
  for (int row = 0; row < source.Height(); ++row) {
    // The first call to the writer allocates the pixels, so a lack of memory for them shows up
    // here, after the palette has been built.
    ditherer->QuantizeRow(reader.RowPointer(row), writer.RowPointer(row));
  }
  return writer.TakeImage();
}

}  // namespace glim
