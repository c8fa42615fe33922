#pragma once

#include "core/capture_bitmap.h"
#include "core/job_settings.h"

namespace glim {

// Inverts, then greys, the 24-bit image in place; other depths are left alone.
void ApplyFilters(const JobSettings& settings, CaptureBitmap& image);

void InvertPixels(CaptureBitmap& image);
void GreyPixels(CaptureBitmap& image);

// Y = (30 R + 59 G + 11 B) / 100, rounded to the nearest, an exact half to even.
uint8_t GreyLevel(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace glim
