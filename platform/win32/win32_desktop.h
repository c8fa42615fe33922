#pragma once

#include <memory>
#include <string>

#include "core/desktop.h"

namespace glim {

// The Windows desktop, through the Win32 "A" functions: text is 8-bit in
// the system code page. The desktop is always there, so ConnectDisplay
// never fails.
class Win32Desktop : public Desktop {
 public:
  Win32Desktop();

  [[nodiscard]] bool ConnectDisplay(std::string* problem) override;
  bool DisplayAvailable() override;
  ScreenSize GetScreenSize() override;
  ScreenBox GetWorkArea() override;
  std::vector<ScreenBox> GetMonitors() override;
  ScreenBox GetVirtualScreen() override;
  WindowId GetForegroundWindow() override;
  WindowId FindWindowByTitle(const std::string& title) override;
  std::optional<ScreenBox> GetWindowRect(WindowId window) override;
  std::optional<ScreenBox> GetClientRect(WindowId window) override;
  bool IsMaximized(WindowId window) override;
  void BringToFront(WindowId window) override;
  [[nodiscard]] bool CopyScreen(int32_t left, int32_t top, CaptureBitmap& image,
                                bool with_cursor) override;
  std::vector<RgbColor> GetSystemPalette() override;
  int GetDisplayBitsPerPixel() override;
  std::optional<CursorPoint> GetCursorPosition() override;
  void DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) override;
  AreaSelection SelectArea() override;
  [[nodiscard]] bool SetClipboardImage(const ClipboardImage& image) override;
  [[nodiscard]] bool ShellOpen(const std::string& path) override;
  // glim.chm beside the program: its own path with the extension ".chm".
  std::string HelpFilePath() override;
  void ShowMessageBox(const std::string& text, const std::string& caption,
                      MessageIcon icon) override;
  void Pause(int32_t milliseconds) override;
  bool IsTerminal(StandardChannel channel) override;
  void WriteStandard(StandardChannel channel, std::string_view bytes) override;
  std::tm LocalNow() override;
  std::string FormatShortDate(const std::tm& when) override;
  std::string FormatLongTime(const std::tm& when) override;
  bool IsExistingFile(const std::string& path) override;
  std::FILE* OpenScriptFile(const std::string& path, std::string* problem) override;
  std::string FullFolderPath(const std::string& folder) override;
  [[nodiscard]] bool CreateFolderTree(const std::string& full_path, std::string* problem) override;
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;
  void CreateLogFile(const std::string& path) override;
  void AppendToLogFile(const std::string& path, std::string_view text) override;

 protected:
  void WriteFailureLine(std::string_view line) override;

 private:
  // The virtual screen as the user saw it while choosing an area, and where
  // it lay: the capture that follows the choice is cut from it.
  CaptureBitmap frozen_;
  ScreenBox frozen_box_;
  // The frozen screen serves the capture whose ConnectDisplay comes next.
  bool frozen_for_next_capture_ = false;
};

}  // namespace glim
