#include "output/bmp_output.h"

#include <stdexcept>

namespace glim {

// Placeholder until the BMP output lands; a save is logged as failed.
void SaveBmpFile(const std::string&, CaptureBitmap&, BmpBitDepth, int) {
  throw std::runtime_error("BMP writer missing");
}
ByteBuffer EncodeBmp(const CaptureBitmap&) { return {}; }

}  // namespace glim
