#pragma once

#include <memory>
#include <string>

#include "platform/posix/lazy_connection.h"
#include "platform/posix/posix_desktop.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/sway_tree.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_toplevels.h"

namespace glim {

// The desktop of a wlroots-style Wayland compositor: the screen is the
// bounding box of its outputs, copied by zwlr_screencopy_manager_v1. A
// compositor that goes away is an error state, never an exit: the services
// then answer failure or zeros, and ConnectDisplay may connect again.
class WaylandDesktop : public PosixDesktop {
 public:
  // `display_name` as in $WAYLAND_DISPLAY; `sway_socket` as in $SWAYSOCK,
  // where window geometry and the work area come from (empty: none).
  explicit WaylandDesktop(std::string display_name, std::string sway_socket = "");
  ~WaylandDesktop() override;

  // Whether the compositor can be reached and offers screen copy.
  bool CanCopyScreen();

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
  std::vector<RgbColor> GetSystemPalette() override;
  int GetDisplayBitsPerPixel() override;
  std::optional<CursorPoint> GetCursorPosition() override;
  void DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) override;
  [[nodiscard]] bool SetClipboardImage(const ClipboardImage& image) override;
  [[nodiscard]] bool ShellOpen(const std::string& path) override;
  void ShowMessageBox(const std::string& text, const std::string& caption,
                      MessageIcon icon) override;

 private:
  // The connection when it works; nullptr otherwise.
  WaylandConnection* Live();
  // The layout point that is the screen's (0, 0): the outputs' top-left corner.
  LayoutBox ScreenInLayout();
  // The window list, up to date; null when there is none or no geometry
  // source to go with it (a window without a rectangle cannot be captured).
  WaylandToplevels* Windows();
  ScreenBox ToScreen(const LayoutBox& box);
  // sway's reply to `request`; nothing when there is none, which is said
  // once on standard error.
  std::optional<std::string> Ask(SwayRequest request);
  // The window's rectangles in sway's tree, asked anew each time (bringing
  // a window to the front may move it).
  std::optional<SwayWindowBoxes> SwayBoxes(WindowId window);
  // `window` when sway gives it a rectangle, else kNoWindow: a window that
  // cannot be placed is not found, as without sway.
  WindowId WithRectangle(WindowId window);
  std::optional<ScreenBox> SwayBox(WindowId window, bool client);

  std::string display_name_;
  std::string sway_socket_;
  LazyConnection<WaylandConnection> connection_;
  WaylandToplevels toplevels_;  // belongs to connection_
};

}  // namespace glim
