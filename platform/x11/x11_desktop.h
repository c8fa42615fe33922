#pragma once

#include <memory>
#include <string>

#include "platform/posix/lazy_connection.h"
#include "platform/posix/posix_desktop.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_screen_copy.h"

namespace glim {

// The desktop of an X server, through XCB. A server that goes away is an
// error state, never an exit: every call then answers failure or zeros, and
// ConnectDisplay may connect again.
class X11Desktop : public PosixDesktop {
 public:
  // `display_name` as in $DISPLAY; empty means no display.
  explicit X11Desktop(std::string display_name);
  ~X11Desktop() override;

  [[nodiscard]] bool ConnectDisplay(std::string* problem) override;
  bool DisplayAvailable() override;
  ScreenSize GetScreenSize() override;
  ScreenBox GetWorkArea() override;
  std::vector<ScreenBox> GetMonitors() override;
  WindowId GetForegroundWindow() override;
  WindowId FindWindowByTitle(const std::string& title) override;
  std::optional<ScreenBox> GetWindowRect(WindowId window) override;
  std::optional<ScreenBox> GetClientRect(WindowId window) override;
  bool IsMaximized(WindowId window) override;
  void BringToFront(WindowId window) override;
  [[nodiscard]] bool CopyScreen(int32_t left, int32_t top, CaptureBitmap& image,
                                bool with_cursor) override;
  [[nodiscard]] bool CopyScreenRows(int32_t left, int32_t top, CaptureBitmap& image,
                                    bool with_cursor, RowGate& rows) override;
  std::vector<RgbColor> GetSystemPalette() override;
  int GetDisplayBitsPerPixel() override;
  std::optional<CursorPoint> GetCursorPosition() override;
  void DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) override;
  AreaSelection SelectArea() override;
  [[nodiscard]] bool SetClipboardImage(const ClipboardImage& image) override;
  [[nodiscard]] bool ShellOpen(const std::string& path) override;
  void ShowMessageBox(const std::string& text, const std::string& caption,
                      MessageIcon icon) override;
  void Pause(int32_t milliseconds) override;

 private:
  // The whole screen as it was when the user began to choose an area, before
  // anything of glim's showed: the copy of the capture that follows the
  // choice is cut from it. Windows that an outline covered repaint in their
  // own time once it is gone, and an X server without a compositor keeps no
  // picture of them meanwhile.
  bool FreezeScreen(X11Connection& x, std::string* problem);
  // Copies the block from the frozen screen and lets it go.
  void CopyFrozen(int32_t left, int32_t top, CaptureBitmap& image);

  // The connection when it works; nullptr otherwise.
  X11Connection* Live();

  std::string display_name_;
  LazyConnection<X11Connection> connection_;
  X11ScreenCopy screen_copy_;
  CaptureBitmap frozen_;
  // The frozen screen serves the capture whose ConnectDisplay comes next.
  bool frozen_for_next_capture_ = false;
  // A clipboard manager that stayed silent once is not waited for again.
  xcb_window_t silent_clipboard_manager_ = XCB_WINDOW_NONE;
};

// The desktop of the X server named by DISPLAY.
std::unique_ptr<Desktop> CreateX11Desktop();

}  // namespace glim
