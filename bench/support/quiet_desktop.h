/*
 * Lets the program run its jobs without a display. The overrides give fixed answers at once: a
 * 1920x1080 screen, and no windows, monitors or cursor. Whatever is not overridden comes from
 * PosixDesktop.
 */
#pragma once

#include <cstdio>

#include "platform/posix/posix_desktop.h"

namespace glim {

// A 1920x1080 desktop without windows whose screen copy does nothing: what is
// left to measure is the program's own work around the captures.
class QuietDesktop : public PosixDesktop {
 public:
  bool ConnectDisplay(std::string*) override { return true; }
  bool DisplayAvailable() override { return true; }
  std::vector<ScreenBox> GetMonitors() override { return {}; }
  ScreenSize GetScreenSize() override { return {1920, 1080}; }
  ScreenBox GetWorkArea() override { return {0, 0, 1920, 1040}; }
  WindowId GetForegroundWindow() override { return kNoWindow; }
  WindowId FindWindowByTitle(const std::string&) override { return kNoWindow; }
  std::optional<ScreenBox> GetWindowRect(WindowId) override { return std::nullopt; }
  std::optional<ScreenBox> GetClientRect(WindowId) override { return std::nullopt; }
  bool IsMaximized(WindowId) override { return false; }
  void BringToFront(WindowId) override {}
  // Reports success but leaves the bitmap's pixels as they were, so no result may depend on what
  // the image shows.
  bool CopyScreen(int32_t, int32_t, CaptureBitmap&, bool) override { return true; }
  std::vector<RgbColor> GetSystemPalette() override { return {}; }
  int GetDisplayBitsPerPixel() override { return 32; }
  std::optional<CursorPoint> GetCursorPosition() override { return std::nullopt; }
  void DrawCursor(CaptureBitmap&, CursorPoint, int32_t, int32_t) override {}
  // Stands for a user who drags over the whole screen, without waiting for input.
  AreaSelection SelectArea() override {
    AreaSelection chosen;
    chosen.Result = AreaSelection::Outcome::Dragged;
    chosen.Box = {0, 0, 1920, 1080};
    return chosen;
  }
  bool SetClipboardImage(const ClipboardImage&) override { return true; }
  bool ShellOpen(const std::string&) override { return false; }
  void ShowMessageBox(const std::string&, const std::string&, MessageIcon) override {}
  // Returns at once, so that waits the program asks for here do not enter the measured time.
  void Pause(int32_t) override {}
};

}  // namespace glim
