#pragma once

#include "core/capture_bitmap.h"
#include "core/display.h"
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
// screen stays black) and draws the cursor when asked. The image keeps the
// display's palette and depth for its save. An empty area leaves the pixels
// as they were.
GrabOutcome GrabScreen(Display& display, const JobSettings& settings, CaptureBitmap& image);

// GrabScreen in two steps, for a writer that starts on the image while the
// screen is still being copied: AllocateGrab sizes the image (Grabbed when
// there is something to copy into); CopyGrabbedRows copies the screen into it
// publishing rows to `rows`. Only for captures without a cursor. False from
// CopyGrabbedRows: not copied in one pass; GrabScreen does the whole again.
GrabOutcome AllocateGrab(Display& display, const JobSettings& settings, CaptureBitmap& image);
bool CopyGrabbedRows(Display& display, const JobSettings& settings, CaptureBitmap& image,
                     RowGate& rows);

}  // namespace glim
