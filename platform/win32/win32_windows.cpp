/*
 * Answers questions about windows, the screen and monitors by asking the Win32 API anew on each
 * call; nothing is kept in between. Handles turn into WindowId and back, and rectangles into
 * ScreenBox, at this border. A window box is empty for kNoWindow or a failed query, while the
 * virtual screen and the work area fall back on the primary screen's size.
 */
#include "platform/win32/win32_windows.h"

#include <windows.h>

#include <cstdint>

namespace glim {

namespace {

HWND ToHwnd(WindowId window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

WindowId ToId(HWND window) { return static_cast<WindowId>(reinterpret_cast<uintptr_t>(window)); }

ScreenBox ToBox(const RECT& r) { return ScreenBox{r.left, r.top, r.right, r.bottom}; }

}  // namespace

WindowId Win32ForegroundWindow() { return ToId(GetForegroundWindow()); }

WindowId Win32FindWindow(const std::string& title) {
  // FindWindowA reads the title up to its first NUL; no window has such a title.
  if (title.find('\0') != std::string::npos) return kNoWindow;
  // The null class name lets a window of any class match; with no match the null handle becomes 0.
  return ToId(FindWindowA(nullptr, title.c_str()));
}

std::optional<ScreenBox> Win32WindowBox(WindowId window) {
  RECT r{};
  if (window == kNoWindow || !GetWindowRect(ToHwnd(window), &r)) return std::nullopt;
  return ToBox(r);
}

std::optional<ScreenBox> Win32ClientBox(WindowId window) {
  RECT r{};
  POINT origin{0, 0};
  if (window == kNoWindow || !GetClientRect(ToHwnd(window), &r) ||
      !ClientToScreen(ToHwnd(window), &origin)) {
    return std::nullopt;
  }
  // GetClientRect puts left and top at 0, so right and bottom are the width and height: a 640 by
  // 480 area with its origin at (100, 80) gives {100, 80, 740, 560}.
  return ScreenBox{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
}

bool Win32IsMaximized(WindowId window) {
  return window != kNoWindow && IsZoomed(ToHwnd(window)) != 0;
}

void Win32BringToFront(WindowId window) {
  // Windows may refuse the foreground to a background process; the capture
  // goes ahead with whatever is on the screen.
  if (window != kNoWindow) (void)SetForegroundWindow(ToHwnd(window));
}

ScreenSize Win32ScreenSize() {
  return ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

ScreenBox Win32VirtualScreen() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Systems older than the metrics answer zeros: the primary screen then.
  if (width <= 0 || height <= 0) {
    const ScreenSize screen = Win32ScreenSize();
    return ScreenBox{0, 0, screen.Width, screen.Height};
  }
  return ScreenBox{left, top, left + width, top + height};
}

ScreenBox Win32WorkArea() {
  RECT r{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) {
    const ScreenSize screen = Win32ScreenSize();
    return ScreenBox{0, 0, screen.Width, screen.Height};
  }
  return ToBox(r);
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // TRUE keeps the enumeration going, so a monitor that gives no answer is merely left out.
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  auto& monitors = *reinterpret_cast<std::vector<ScreenBox>*>(list);
  const ScreenBox box = ToBox(info.rcMonitor);
  if (info.dwFlags & MONITORINFOF_PRIMARY) {
    // Listed as A, primary B, C, the monitors come out as B, A, C.
    monitors.insert(monitors.begin(), box);
  } else {
    monitors.push_back(box);
  }
  return TRUE;
}

}  // namespace

std::vector<ScreenBox> Win32Monitors() {
  std::vector<ScreenBox> monitors;
  // The callbacks run before EnumDisplayMonitors returns, so the pointer to the local vector stays
  // valid for them.
  EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

}  // namespace glim
