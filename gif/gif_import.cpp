// The import of the 24-bit working image into a GIF frame. Kept apart from
// gif_image.cpp because it is the one place that calls the colour reduction.
#include "gif/gif_exception.h"
#include "gif/gif_image.h"

namespace glim {

// Until the colour reduction is built, the import cannot run.
void TGIFImage::Assign(const CaptureBitmap&) {
  Clear();
  throw GIFException("GIF color reduction is not built yet");
}

}  // namespace glim
