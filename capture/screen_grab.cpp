#include "capture/screen_grab.h"

#include <stdexcept>

#include "capture/cursor_overlay.h"

namespace glim {

bool GrabScreen(Desktop& desktop, const JobSettings& settings, CaptureBitmap& image) {
  const CaptureRect& area = settings.Area;
  if (area.Width <= 0 || area.Height <= 0) return true;
  try {
    image.Reset(area.Width, area.Height, 24);
  } catch (const std::length_error&) {
    // Larger than any image we hold: the previous capture stays.
    return true;
  }
  auto palette = desktop.GetSystemPalette();
  if (!palette.empty()) image.SetPalette(std::move(palette));
  if (!desktop.CopyScreen(area.Left, area.Top, image)) return false;

  if (settings.DrawCursor) {
    if (const auto cursor = desktop.GetCursor()) DrawCursorOverlay(*cursor, area, image);
  }
  return true;
}

}  // namespace glim
