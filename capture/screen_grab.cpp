#include "capture/screen_grab.h"

#include <new>

#include "capture/cursor_overlay.h"

namespace glim {

GrabOutcome AllocateGrab(Display& display, const JobSettings& settings, CaptureBitmap& image) {
  // Read once here, not by the save: the save may run beside the copy.
  image.SetDisplayBitsPerPixel(display.GetDisplayBitsPerPixel());
  const CaptureRect& area = settings.Area;
  if (area.Width <= 0 || area.Height <= 0) return GrabOutcome::EmptyArea;
  // An image that cannot be had is not replaced by the previous capture: the
  // save then writes an empty image and the job reports why.
  try {
    image.Reset(area.Width, area.Height, 24);
  } catch (const ImageSizeError&) {
    image.Reset(0, 0, 24);
    return GrabOutcome::TooLarge;
  } catch (const std::bad_alloc&) {
    image.Reset(0, 0, 24);
    return GrabOutcome::OutOfMemory;
  }
  auto palette = display.GetSystemPalette();
  if (!palette.empty()) image.SetPalette(std::move(palette));
  return GrabOutcome::Grabbed;
}

bool CopyGrabbedRows(Display& display, const JobSettings& settings, CaptureBitmap& image,
                     RowGate& rows) {
  return display.CopyScreenRows(settings.Area.Left, settings.Area.Top, image, settings.DrawCursor,
                                rows);
}

GrabOutcome GrabScreen(Display& display, const JobSettings& settings, CaptureBitmap& image) {
  const GrabOutcome allocated = AllocateGrab(display, settings, image);
  if (allocated != GrabOutcome::Grabbed) return allocated;
  const CaptureRect& area = settings.Area;
  if (!display.CopyScreen(area.Left, area.Top, image, settings.DrawCursor)) {
    return GrabOutcome::ScreenUnreadable;
  }

  if (settings.DrawCursor) {
    const auto at = display.GetCursorPosition();
    if (at && CursorInArea(at->X, at->Y, area)) display.DrawCursor(image, *at, area.Left, area.Top);
  }
  return GrabOutcome::Grabbed;
}

}  // namespace glim
