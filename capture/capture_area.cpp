#include "capture/capture_area.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace glim {

namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

CaptureRect FromBox(const ScreenBox& box) {
  return CaptureRect{box.Left, box.Top, Clamp32(int64_t{box.Right} - box.Left),
                     Clamp32(int64_t{box.Bottom} - box.Top)};
}

// The window's rectangle, or its client area; Area stays as it was when the
// window has gone.
void TakeWindowRect(Display& display, WindowId window, bool client, CaptureRect& area) {
  const auto box = client ? display.GetClientRect(window) : display.GetWindowRect(window);
  if (box) area = FromBox(*box);
}

}  // namespace

void ClipToScreen(CaptureRect& area, ScreenSize screen, MessageLog& log) {
  ClipToScreen(area, ScreenBox{0, 0, screen.Width, screen.Height}, log);
}

void ClipToScreen(CaptureRect& area, const ScreenBox& bounds, MessageLog& log) {
  const int64_t sl = bounds.Left;
  const int64_t st = bounds.Top;
  const int64_t sr = bounds.Right;
  const int64_t sb = bounds.Bottom;
  const bool off_screen =
      (area.Left < sl && area.Right() < sl) || (area.Left > sr && area.Right() > sr) ||
      (area.Top < st && area.Bottom() < st) || (area.Top > sb && area.Bottom() > sb);
  if (off_screen) {
    log.WriteLog("Capture area is off the screen. Set to default.");
    area = FromBox(bounds);
    return;
  }
  if (area.Left < sl && area.Right() < sr) {
    area.Width = static_cast<int32_t>(area.Right() - sl);
    area.Left = bounds.Left;
  }
  if (area.Left > sl && area.Right() > sr) area.Width = static_cast<int32_t>(sr - area.Left);
  if (area.Top < st && area.Bottom() < sb) {
    area.Height = static_cast<int32_t>(area.Bottom() - st);
    area.Top = bounds.Top;
  }
  if (area.Top > st && area.Bottom() > sb) area.Height = static_cast<int32_t>(sb - area.Top);
}

AreaOutcome ResolveCaptureArea(Display& display, JobSettings& settings, MessageLog& log) {
  CaptureRect& area = settings.Area;
  AreaOutcome outcome = AreaOutcome::Settled;

  // The area chosen with the mouse takes the place of every other; it may
  // lie on any monitor, as a monitor's does.
  if (settings.Select) {
    ClipToScreen(area, display.GetVirtualScreen(), log);
    return AreaOutcome::Settled;
  }

  // A monitor takes the place of the whole screen, the work area and a
  // rectangle, not of a window.
  std::vector<ScreenBox> monitors;
  if (settings.Monitor > 0 && !settings.ActiveWindow && !settings.NamedWindow) {
    monitors = display.GetMonitors();
  }
  if (settings.Monitor > 0 && static_cast<size_t>(settings.Monitor) <= monitors.size()) {
    // A monitor may lie anywhere on the virtual screen, also left of or
    // above the primary one.
    area = FromBox(monitors[settings.Monitor - 1]);
    ClipToScreen(area, display.GetVirtualScreen(), log);
    return AreaOutcome::Settled;
  }
  if (settings.FullScreen) {
    const ScreenSize screen = display.GetScreenSize();
    area = CaptureRect{0, 0, screen.Width, screen.Height};
  } else if (settings.WorkArea) {
    area = FromBox(display.GetWorkArea());
  } else if (settings.ActiveWindow) {
    const WindowId window = display.GetForegroundWindow();
    if (window != kNoWindow) {
      TakeWindowRect(display, window, settings.ClientArea, area);
    } else {
      outcome = AreaOutcome::NoActiveWindow;
    }
  } else if (settings.NamedWindow) {
    const WindowId window = display.FindWindowByTitle(settings.WindowTitle);
    if (window == kNoWindow) {
      log.WriteLog(settings.WindowTitle + " window not found. Please, check the name.");
      outcome = AreaOutcome::WindowNotFound;
    } else {
      display.BringToFront(window);
      if (display.IsMaximized(window)) {
        area = FromBox(display.GetWorkArea());
      } else {
        TakeWindowRect(display, window, false, area);
      }
      if (settings.ClientArea) TakeWindowRect(display, window, true, area);
    }
  }

  ClipToScreen(area, display.GetScreenSize(), log);
  return outcome;
}

}  // namespace glim
