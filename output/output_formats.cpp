/*
 * Ties each output format to the function that saves it, behind one common signature. A caller
 * finds the row with FormatInfo and calls its write pointer, which hands the image, the file and
 * the settings that format uses to the encoder. The image is passed as non-const because the BMP
 * path converts it in place.
 */
#include "output/output_formats.h"

#include "gif/gif_image.h"
#include "gif/gif_settings.h"
#include "output/bmp_output.h"
#include "output/jpeg_output.h"
#include "output/png_writer.h"
#include "output/tiff_writer.h"

namespace glim {

namespace {

void WriteBmp(CaptureBitmap& image, const JobSettings& s, OutputFile& sink) {
  SaveBmpFile(sink, image, s.BmpDepth, image.DisplayBitsPerPixel());
}

void WriteJpeg(CaptureBitmap& image, const JobSettings& s, OutputFile& sink) {
  SaveJpegFile(sink, image, s.JpegQuality, s.JpegProgressive);
}

// The GIF model reads its four settings from where its design keeps them.
void WriteGif(CaptureBitmap& image, const JobSettings& s, OutputFile& sink) {
  GifColorReduction = s.Palette;
  // With another reduction method GifReductionBits keeps the value it already had.
  if (s.Palette == ColorReductionMethod::Optimized) GifReductionBits = s.ColorBits;
  GifDitherMethod = s.Dither;
  GifCompression = s.UseRle ? GifCompressionMethod::Rle : GifCompressionMethod::Lzw;
  TGIFImage gif;
  gif.Assign(image);
  gif.SaveToFile(sink);
}

void WritePng(CaptureBitmap& image, const JobSettings&, OutputFile& sink) {
  SavePngFile(sink, image);
}

void WriteTiff(CaptureBitmap& image, const JobSettings&, OutputFile& sink) {
  SaveTiffFile(sink, image);
}

}  // namespace

const OutputFormatInfo kOutputFormats[5] = {
    {OutputFormat::Bmp, "0", "BMP", false, ".bmp", "BMP", WriteBmp},
    {OutputFormat::Jpg, "1", "JP", true, ".jpg", "JPG", WriteJpeg},
    {OutputFormat::Gif, "2", "GIF", false, ".gif", "GIF", WriteGif},
    {OutputFormat::Png, "3", "PNG", false, ".png", "PNG", WritePng},
    {OutputFormat::Tif, "4", "TIF", true, ".tif", "TIF", WriteTiff},
};

// Searches by the format field, not by position. A value without a row gets the BMP row, so the
// reference is always valid.
const OutputFormatInfo& FormatInfo(OutputFormat format) {
  for (const auto& info : kOutputFormats) {
    if (info.format == format) return info;
  }
  return kOutputFormats[0];
}

}  // namespace glim
