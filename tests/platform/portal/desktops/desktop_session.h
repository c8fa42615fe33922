#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_copy.h"

namespace glim::test {

// The desktops whose own portal backends the tests run.
enum class DesktopKind { Gnome, Kde };

// Its name in test names and messages: "GNOME", "KDE".
const char* DesktopName(DesktopKind kind);

// A headless desktop session as its user meets it: GNOME Shell (43 or 48) or
// KWin (5.27 or 6) on one virtual 1920x1080 monitor, xdg-desktop-portal with that
// desktop's own backend, a private session bus and a private stand-in
// system bus, a private runtime folder and home. Under root everything runs
// as nobody. The buses know no services, so they start none: every process
// of the session is one this class started by its id and stops the same
// way. A dbus-monitor on the session bus counts the portal's Screenshot
// calls. The programs of the build the session's user runs come from copies
// (ProgramCopy).
//
// Animations are off, so that a window shows at once as it is: GNOME starts
// in a session mode of its own without the overview (which covers the
// windows) and without notification banners; KWin finds no cursor theme, so
// its screenshots carry no pointer.
class DesktopSession {
 public:
  explicit DesktopSession(DesktopKind kind) : kind_(kind) {}
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;
  ~DesktopSession() { Stop(false); }

  // What this machine lacks to run the desktop (a program, a portal
  // backend, the QML modules KDE's backend loads); empty when nothing.
  static std::string Missing(DesktopKind kind);

  // Starts the session and waits until the portal's frontend owns
  // org.freedesktop.portal.Desktop; on GNOME screenshots are then granted
  // to programs outside a sandbox, as a user who once clicked "Allow" has.
  // A start that does not come up is retried once (under load GNOME Shell
  // has been seen to hang at start), its logs kept. False with `problem`
  // (logs included) when the second one fails too.
  bool Start(std::string* problem);
  // Ends every process it started (SIGTERM, SIGKILL after a grace), and
  // removes its folders; with `keep_logs` the logs are copied first to a
  // fresh folder under /tmp, which is said on standard error.
  void Stop(bool keep_logs);

  DesktopKind Kind() const { return kind_; }
  // The compositor's socket, an absolute path, for a client of the test's own.
  std::string WaylandSocket() const { return folder_ + "/run/" + kWaylandName; }
  // The home, with a Pictures folder: GNOME's backend saves its screenshots
  // in the home, KDE's in Pictures (which it needs).
  std::string Home() const { return folder_ + "/home"; }
  // A folder of the session's user for the program's files.
  std::string OutputFolder() const { return folder_ + "/out"; }

  // `argv` as the session's user runs it: that user (nobody under root),
  // exactly the session's environment (no GLIM_DESKTOP, no DISPLAY).
  std::vector<std::string> AsUser(const std::vector<std::string>& argv) const;

  // How many Screenshot calls the frontend was given (by its callers), and
  // how many it passed on to the desktop's backend, since the start.
  int FrontendScreenshotCalls() const;
  int BackendScreenshotCalls() const;

  // Why this desktop, started, can take no screenshot on this machine, for
  // reasons of the machine alone: KWin 6 without a GPU render node composites
  // with QPainter, and its screenshot effect needs OpenGL. Empty when it can.
  std::string ScreenshotImpossible() const;

  // GNOME's record of whether programs outside a sandbox may take
  // screenshots without asking: granted or (false) no answer on record, so
  // that the next screenshot asks the user.
  bool SetScreenshotGrant(bool granted, std::string* problem);

  // The last lines of each log, for a failure's message.
  std::string Logs() const;

 private:
  static constexpr const char* kWaylandName = "glim-desktop";

  bool StartOnce(std::string* problem);
  std::vector<std::string> Environment() const;
  pid_t Launch(const std::vector<std::string>& argv, const std::string& log_name);
  // Runs a dbus-send call on the session bus as the session's user.
  bool BusCall(const std::vector<std::string>& arguments, std::string* reply) const;
  bool HasName(const std::string& name) const;
  // Polls `ready` until it is true, a process of the session has ended or
  // `timeout` has passed (then false with `problem`).
  template <typename Ready>
  bool WaitUntil(const std::string& what, std::chrono::seconds timeout, Ready ready,
                 std::string* problem);
  int CountLog(const std::string& log_name, const std::string& text) const;
  std::string KeepLogs() const;

  DesktopKind kind_;
  std::string folder_;
  std::vector<pid_t> pids_;  // in the order started; the buses first
  std::unique_ptr<ProgramCopy> compositor_copy_;
  std::string kwin_version_;               // "6.3.6"; KDE only
  std::string kde_session_version_ = "5";  // its major version
};

}  // namespace glim::test
