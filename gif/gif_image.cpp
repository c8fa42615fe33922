#include "gif/gif_image.h"

#include <stdexcept>

namespace glim {

// Placeholder until the GIF writer lands.
TGIFImage::TGIFImage() = default;
TGIFImage::~TGIFImage() = default;
void TGIFImage::Assign(const CaptureBitmap&) { throw std::runtime_error("GIF writer missing"); }
void TGIFImage::SaveToFile(const std::string&) { throw std::runtime_error("GIF writer missing"); }

}  // namespace glim
