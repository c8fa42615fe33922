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

void SavePngFile(const std::string& path, const CaptureBitmap& image) {
  TPNGImage png;
  png.Assign(image);
  FileSink file(path);
  png.SaveToStream(file);
  file.Close();
}

}  // namespace glim
