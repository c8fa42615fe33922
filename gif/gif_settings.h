#pragma once

#include <cstdint>

#include "core/enums.h"

namespace glim {

// Process-wide GIF settings. The save dispatch sets them before each GIF save;
// a TGIFImage copies them when it is created.
extern ColorReductionMethod GifColorReduction;
extern int32_t GifReductionBits;
extern DitherMethod GifDitherMethod;
extern GifCompressionMethod GifCompression;

}  // namespace glim
