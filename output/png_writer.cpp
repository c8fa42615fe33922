#include "output/png_writer.h"

#include "core/file_io.h"
#include "output/png_image.h"

namespace glim {

ByteBuffer EncodePng(const CaptureBitmap& image) {
  TPNGImage png;
  png.Assign(image);
  ByteBuffer out;
  png.SaveToStream(out);
  return out;
}

void SavePngFile(const std::string& path, const CaptureBitmap& image) {
  const ByteBuffer bytes = EncodePng(image);
  WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace glim
