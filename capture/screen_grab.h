#pragma once

#include "core/capture_bitmap.h"
#include "core/desktop.h"
#include "core/job_settings.h"

namespace glim {

// Copies settings.Area from the screen into `image` (24 bits; the part off the
// screen stays black) and draws the cursor when asked. An empty area leaves
// the image as it was. Returns false when the screen could not be read.
bool GrabScreen(Desktop& desktop, const JobSettings& settings, CaptureBitmap& image);

}  // namespace glim
