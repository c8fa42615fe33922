#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/cursor_overlay.h"
#include "core/desktop.h"

namespace glim {

// A scripted desktop for tests: screen, windows, pixels, cursor and clock are
// set by the test; clipboard, message boxes, shell requests and pauses are
// recorded (pauses do not sleep). Files and folders are the real ones, through
// the platform's own file services.
class TestDesktop : public Desktop {
 public:
  struct Window {
    std::string Title;
    ScreenBox Frame;
    ScreenBox Client;
    bool Maximized = false;
  };
  struct ScriptedCursor {
    CursorPoint At;
    CursorImage Image;
  };
  struct MessageBoxCall {
    std::string Text;
    std::string Caption;
    MessageIcon Icon;
  };

  TestDesktop();

  // Script
  bool DisplayReachable = true;
  ScreenSize Screen{1024, 768};
  ScreenBox WorkAreaBox{0, 0, 1024, 728};
  std::vector<Window> Windows;      // topmost first
  WindowId Foreground = kNoWindow;  // 1-based index into Windows
  std::vector<RgbColor> SystemPalette;
  int DisplayBits = 32;
  std::optional<ScriptedCursor> Cursor;
  std::tm Now{};
  bool ShellOpenSucceeds = false;
  std::vector<ScreenBox> Monitors;  // the primary first
  // The box of every monitor (Windows' virtual screen); unset: the screen.
  std::optional<ScreenBox> VirtualScreen;
  std::string HelpFile = "/opt/glim/share/doc/glim/glim.html";
  bool OutputIsTerminal = false;
  bool ErrorIsTerminal = false;
  bool OutputBroken = false;  // writes to standard output fail as on a closed pipe
  bool ClipboardSucceeds = true;
  // After this many screen copies the display goes away, as when the X server dies.
  size_t CopiesBeforeDisplayLost = SIZE_MAX;
  // CopyScreenRows publishes rows in strips of this many (0: all at once,
  // as the default does) and, when set, gives up after the first strip.
  int32_t RowStrip = 0;
  bool RowCopyGivesUp = false;
  // The answers of SelectArea, one per call in turn; when none is left the
  // user cancels.
  std::vector<AreaSelection> Selections;
  // The screen's pixel at (x, y); by default a pattern that tells every pixel apart.
  RgbColor ScreenPixel(int32_t x, int32_t y) const;

  // Records
  std::vector<CaptureBitmap> ClipboardImages;
  std::vector<MessageBoxCall> MessageBoxes;
  std::vector<std::string> ShellOpened;
  std::vector<int32_t> Pauses;
  std::vector<WindowId> Raised;
  std::vector<CaptureRect> Copies;    // every CopyScreen block
  std::vector<bool> CursorAsked;      // each copy's with_cursor, in the order of Copies
  int RowCopies = 0;                  // CopyScreenRows calls
  std::vector<std::string> Failures;  // every ReportFailure line, as written
  // For each SelectArea call: how many pauses and screen copies came before it.
  struct SelectionAsked {
    size_t Pauses;
    size_t Copies;
  };
  std::vector<SelectionAsked> SelectionsAsked;
  std::string StandardOutput;  // every byte written to each channel
  std::string StandardError;

  // Display
  bool ConnectDisplay(std::string* problem) override;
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
  bool CopyScreen(int32_t left, int32_t top, CaptureBitmap& image, bool with_cursor) override;
  bool CopyScreenRows(int32_t left, int32_t top, CaptureBitmap& image, bool with_cursor,
                      RowGate& rows) override;
  std::vector<RgbColor> GetSystemPalette() override;
  int GetDisplayBitsPerPixel() override;
  std::optional<CursorPoint> GetCursorPosition() override;
  void DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) override;
  AreaSelection SelectArea() override;
  bool SetClipboardImage(const ClipboardImage& image) override;
  bool ShellOpen(const std::string& path) override;
  std::string HelpFilePath() override;
  void ShowMessageBox(const std::string& text, const std::string& caption,
                      MessageIcon icon) override;

  // System
  void Pause(int32_t milliseconds) override;
  bool IsTerminal(StandardChannel channel) override;
  void WriteStandard(StandardChannel channel, std::string_view bytes) override;
  std::tm LocalNow() override;
  // "6/19/2005" and "10:22:17 PM", the short date and long time of an en-US desktop.
  std::string FormatShortDate(const std::tm& when) override;
  std::string FormatLongTime(const std::tm& when) override;
  bool IsExistingFile(const std::string& path) override;
  std::FILE* OpenScriptFile(const std::string& path, std::string* problem) override;
  std::string FullFolderPath(const std::string& folder) override;
  bool CreateFolderTree(const std::string& full_path, std::string* problem) override;
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;
  void CreateLogFile(const std::string& path) override;
  void AppendToLogFile(const std::string& path, std::string_view text) override;

 protected:
  void WriteFailureLine(std::string_view line) override;

 private:
  const Window* Find(WindowId window) const;
};

// 2005-06-19 22:22:17
std::tm SampleTime();

}  // namespace glim
