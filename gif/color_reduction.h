#pragma once

#include "core/capture_bitmap.h"
#include "core/enums.h"
#include "gif/indexed_image.h"

namespace glim {

// Reduces the 24-bit `source` to at most 256 colours. `bits` is read by the
// Optimized method only. Throws GIFException (or std::bad_alloc) on failure.
IndexedImage ReduceToIndexed(const CaptureBitmap& source, ColorReductionMethod method,
                             DitherMethod dither, int bits);

}  // namespace glim
