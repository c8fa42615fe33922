#include "output/png_writer.h"

#include <stdexcept>

namespace glim {

// Placeholder until the PNG writer lands; a save is logged as failed.
void SavePngFile(const std::string&, const CaptureBitmap&) {
  throw std::runtime_error("PNG writer missing");
}
ByteBuffer EncodePng(const CaptureBitmap&) { return {}; }

}  // namespace glim
