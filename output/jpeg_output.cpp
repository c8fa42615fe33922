#include "output/jpeg_output.h"

#include <stdexcept>

namespace glim {

// Placeholder until the JPEG output lands; a save is logged as failed.
void SaveJpegFile(const std::string&, const CaptureBitmap&, int, bool) {
  throw std::runtime_error("JPEG writer missing");
}
ByteBuffer EncodeJpeg(const CaptureBitmap&, int, bool) { return {}; }

}  // namespace glim
