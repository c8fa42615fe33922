/*
 * Defines the process-wide GIF settings and their defaults; existing images keep their own copies.
 */
#include "gif/gif_settings.h"

namespace glim {

ColorReductionMethod GifColorReduction = ColorReductionMethod::Netscape;
int32_t GifReductionBits = 8;
DitherMethod GifDitherMethod = DitherMethod::Nearest;
GifCompressionMethod GifCompression = GifCompressionMethod::Lzw;

}  // namespace glim
