#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/portal/portal_image_file.h"
#include "platform/portal/portal_screenshot.h"
#include "platform/posix/posix_desktop.h"
#include "platform/wayland/wayland_connection.h"

namespace glim {

// The desktop of a session whose compositor lets no program copy the screen
// on its own (GNOME, KDE): the whole screen comes from the desktop portal's
// Screenshot call and rectangles are cut from it. What the portal cannot give
// (windows, the work area, monitors, the cursor choice) is said once on
// standard error and answered as "none" or "the whole screen"; the clipboard
// works where the compositor offers zwlr_data_control_manager_v1. The
// portal's image file is removed once read only when it is surely the
// portal's own for the request (portal_image_file.h); any other is kept and
// its path said once on standard error.
class PortalDesktop : public PosixDesktop {
 public:
  // `wayland_name` as in $WAYLAND_DISPLAY (empty: no Wayland compositor, the
  // portal alone). Each screenshot, from the connection to the session bus to
  // the portal's answer, is given `answer_timeout_ms` in all; so is the
  // question whether the bus has a portal.
  explicit PortalDesktop(std::string wayland_name, int answer_timeout_ms = kAnswerTimeoutMs);

  // Long enough for a portal that asks the user once for permission.
  static constexpr int kAnswerTimeoutMs = 30000;
  // How long the answer may take before glim says that it waits for the
  // desktop: a portal that takes the screenshot without asking answers within
  // it on a desktop with a GPU, while one that asks the user first (GNOME, for
  // a program it has no permission on record for) waits for a click.
  static constexpr int kWaitingNoticeMs = 500;

  // Whether the session bus has a desktop portal (a bus that does not answer
  // has none).
  bool HasPortal();
  // Whether the Wayland compositor named at construction can be reached.
  bool HasCompositor();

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
  void Pause(int32_t milliseconds) override;
  // Records which files glim saved, so that none is ever taken for the
  // portal's own (posix_desktop.h otherwise).
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;

 private:
  // One screenshot serves the screen size and the copy of one capture: it
  // is taken when the first of them asks after a pause or an earlier copy
  // (Stale); Failed until then when that did not work.
  enum class Shot { Stale, Fresh, Failed };
  // Asks the portal for a screenshot; a failure's reason is kept for the
  // capture that meets it next.
  bool TakeShot(std::string* problem);
  bool TakeShotOnce(std::string* problem);

  std::string wayland_name_;
  int answer_timeout_ms_;
  PortalScreenshot portal_;
  bool wayland_tried_ = false;
  WaylandConnection wayland_;
  CaptureBitmap shot_;
  Shot shot_state_ = Shot::Stale;
  std::string shot_problem_;  // why the last screenshot failed
  // The files saved in this run; the saver may run on a thread of its own.
  std::set<FileIdentity> written_;
  std::mutex written_lock_;
};

}  // namespace glim
