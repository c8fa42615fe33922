#include "capture/screen_grab.h"

#include <new>

#include "capture/cursor_overlay.h"

namespace glim {

GrabOutcome GrabScreen(Desktop& desktop, const JobSettings& settings, CaptureBitmap& image) {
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
  desktop.SetCursorInScreenCopy(settings.DrawCursor);
  if (!desktop.CopyScreen(area.Left, area.Top, image)) return GrabOutcome::ScreenUnreadable;

  if (settings.DrawCursor) {
    const auto at = desktop.GetCursorPosition();
    if (at && CursorInArea(at->X, at->Y, area)) desktop.DrawCursor(image, *at, area.Left, area.Top);
  }
  return GrabOutcome::Grabbed;
}

}  // namespace glim
