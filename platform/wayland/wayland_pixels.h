#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace glim {

// Turns one row of a screen-copy buffer in a wl_shm pixel format into the
// capture's 24-bit blue, green, red. Alpha is dropped: the screen is opaque.

// Bytes per pixel of `format`; 0 when glim cannot read it.
int ShmBytesPerPixel(uint32_t format);

// Converts `width` pixels of `format` at `source` to B,G,R at `target`.
// `format` must be one ShmBytesPerPixel knows.
void ConvertShmRow(uint32_t format, const uint8_t* source, int width, uint8_t* target);

// The format's name for messages ("XRGB8888"), or its code in hexadecimal.
std::string ShmFormatName(uint32_t format);

}  // namespace glim
