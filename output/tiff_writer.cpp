#include "output/tiff_writer.h"

#include <stdexcept>

namespace glim {

// Placeholder until the TIFF writer lands; a save is logged as failed.
void SaveTiffFile(const std::string&, const CaptureBitmap&) {
  throw std::runtime_error("TIFF writer missing");
}
ByteBuffer EncodeTiff(const CaptureBitmap&) { return {}; }

}  // namespace glim
