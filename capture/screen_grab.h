#pragma once

#include "core/capture_bitmap.h"
#include "core/desktop.h"
#include "core/job_settings.h"

namespace glim {

enum class GrabOutcome {
  Grabbed,
  EmptyArea,         // nothing to copy: the image is left as it was
  TooLarge,          // beyond the bitmap's limits: the image is emptied
  OutOfMemory,       // the pixels could not be allocated: the image is emptied
  ScreenUnreadable,  // the display could not be read
};

// Copies settings.Area from the screen into `image` (24 bits; the part off the
// screen stays black) and draws the cursor when asked. An empty area leaves
// the image as it was.
GrabOutcome GrabScreen(Desktop& desktop, const JobSettings& settings, CaptureBitmap& image);

}  // namespace glim
