#include "capture/screen_grab.h"

#include <new>

#include "capture/cursor_overlay.h"

namespace glim {

GrabOutcome AllocateGrab(Desktop& desktop, const JobSettings& settings, CaptureBitmap& image) {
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
  auto palette = desktop.GetSystemPalette();
  if (!palette.empty()) image.SetPalette(std::move(palette));
  return GrabOutcome::Grabbed;
}

bool CopyGrabbedRows(Desktop& desktop, const JobSettings& settings, CaptureBitmap& image,
                     RowGate& rows) {
  desktop.SetCursorInScreenCopy(settings.DrawCursor);
  return desktop.CopyScreenRows(settings.Area.Left, settings.Area.Top, image, rows);
}

GrabOutcome GrabScreen(Desktop& desktop, const JobSettings& settings, CaptureBitmap& image) {
  const GrabOutcome allocated = AllocateGrab(desktop, settings, image);
  if (allocated != GrabOutcome::Grabbed) return allocated;
  const CaptureRect& area = settings.Area;
  desktop.SetCursorInScreenCopy(settings.DrawCursor);
  if (!desktop.CopyScreen(area.Left, area.Top, image)) return GrabOutcome::ScreenUnreadable;

  if (settings.DrawCursor) {
    const auto at = desktop.GetCursorPosition();
    if (at && CursorInArea(at->X, at->Y, area)) desktop.DrawCursor(image, *at, area.Left, area.Top);
  }
  return GrabOutcome::Grabbed;
}

}  // namespace glim
