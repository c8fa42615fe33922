// Placeholders until the writers land; each throws so a save is logged as failed.
#include <stdexcept>

#include "output/bmp_output.h"
#include "output/jpeg_output.h"
#include "output/png_writer.h"
#include "output/tiff_writer.h"

namespace glim {

// Throws before touching the path, so no output file is created.
void SaveBmpFile(const std::string&, CaptureBitmap&, BmpBitDepth, int) {
  throw std::runtime_error("BMP writer missing");
}
// The Encode functions here do not throw: they return an empty buffer, so a caller can notice the
// missing image only by its size.
ByteBuffer EncodeBmp(const CaptureBitmap&) { return {}; }
void SaveJpegFile(const std::string&, const CaptureBitmap&, int, bool) {
  throw std::runtime_error("JPEG writer missing");
}
ByteBuffer EncodeJpeg(const CaptureBitmap&, int, bool) { return {}; }
// TiffError also derives from std::runtime_error, so a handler for that base catches both.
void SaveTiffFile(const std::string&, const CaptureBitmap&) {
  throw std::runtime_error("TIFF writer missing");
}
ByteBuffer EncodeTiff(const CaptureBitmap&) { return {}; }
void SavePngFile(const std::string&, const CaptureBitmap&) {
  throw std::runtime_error("PNG writer missing");
}
ByteBuffer EncodePng(const CaptureBitmap&) { return {}; }

}  // namespace glim
