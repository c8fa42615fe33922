#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/capture_rect.h"
#include "core/desktop.h"

namespace glim {

// Top-level windows by their handles; WindowId holds the HWND's value.
WindowId Win32ForegroundWindow();
WindowId Win32FindWindow(const std::string& title);
std::optional<ScreenBox> Win32WindowBox(WindowId window);  // frame included
std::optional<ScreenBox> Win32ClientBox(WindowId window);  // on the screen
bool Win32IsMaximized(WindowId window);
void Win32BringToFront(WindowId window);

// The primary screen and its part not covered by the task bar.
ScreenSize Win32ScreenSize();
ScreenBox Win32WorkArea();
// Every monitor as EnumDisplayMonitors lists it, the primary one first.
std::vector<ScreenBox> Win32Monitors();
// The box of every monitor, from the virtual screen's metrics; its corner
// is left of or above (0, 0) when a monitor lies there.
ScreenBox Win32VirtualScreen();

}  // namespace glim
