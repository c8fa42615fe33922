/*
 * Encodes a bitmap through a short-lived TPNGImage, into memory or an output file.
 */
#include "output/png_writer.h"

#include "output/byte_sink.h"
#include "output/png_image.h"

namespace glim {

ByteBuffer EncodePng(const CaptureBitmap& image) {
  TPNGImage png;
  png.Assign(image);
  ByteBuffer out;
  png.SaveToStream(out);
  return out;
}

void SavePngFile(OutputFile& file, const CaptureBitmap& image) {
  TPNGImage png;
  png.Assign(image);
  FileSink sink(file);
  png.SaveToStream(sink);
  // Reached only if SaveToStream did not throw; an exception skips this explicit close.
  sink.Close();
}

}  // namespace glim
