#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_copy.h"

namespace glim::test {

// The desktop portal as a sway session runs it: pipewire,
// xdg-desktop-portal-wlr and the xdg-desktop-portal frontend on a session
// bus of their own, for a compositor the test started. Everything runs as
// nobody (the user sway runs as under root) in a mount namespace whose /tmp
// is private: xdg-desktop-portal-wlr always writes /tmp/out.png, which on a
// shared machine must be no one else's. The frontend offers Screenshot only
// when some backend claims org.freedesktop.impl.portal.Access, so the fake
// portal stands in for one, owning a name and serving nothing.
//
// The bus knows no services, so it starts none: every process of the stack
// is one this class started and stops. The build's own programs run from
// copies (ProgramCopy): nobody may not reach the build, and the private /tmp
// would hide a build under /tmp.
class PortalStack {
 public:
  PortalStack() = default;
  PortalStack(const PortalStack&) = delete;
  PortalStack& operator=(const PortalStack&) = delete;
  ~PortalStack() { Stop(); }

  // What this machine lacks to run the stack (a program, the wlr backend's
  // .portal file, root for the namespace); empty when nothing.
  static std::string Missing();

  // Starts the stack for the compositor at `wayland_socket` (an absolute
  // path) and waits until the frontend owns org.freedesktop.portal.Desktop.
  // False with `problem` (and the stack stopped) otherwise.
  bool Start(const std::string& wayland_socket, std::string* problem);
  // Ends every process it started by its id: SIGTERM, SIGKILL after 2 s.
  void Stop();

  // For DBUS_SESSION_BUS_ADDRESS.
  std::string BusAddress() const { return "unix:path=" + folder_ + "/run/bus"; }
  // A folder that nobody may write, at the same path inside and outside
  // the namespace: for the files of the program under test.
  std::string OutputFolder() const { return folder_ + "/out"; }
  // The words that run a command as the stack's user inside its namespace,
  // where the paths of the portal's answers lead to its files.
  std::vector<std::string> Inside() const;
  // Where `path` of the namespace's private /tmp is seen from outside.
  std::string PrivatePath(const std::string& path) const;
  // How many screenshots the frontend handled, and how many the wlr backend
  // was asked for with interactive false, from their logs.
  int ScreenshotRequests() const;
  int NonInteractiveScreenshots() const;
  // The logs of the stack's processes, for a failure's message.
  std::string Logs() const;

 private:
  // Runs `argv` with `env` inside the namespace (or, for the bus, makes it);
  // its output goes to the log `name`.
  pid_t Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& name);
  bool HasName(const std::string& name) const;
  bool WaitFor(const std::string& what, const std::vector<std::string>& names,
               std::string* problem);

  std::string folder_;
  pid_t bus_ = -1;           // dbus-daemon, which also holds the namespace
  std::vector<pid_t> pids_;  // the others, in the order started
  std::vector<std::string> env_;
  std::optional<ProgramCopy> access_stub_;  // the fake portal, where nobody reaches it
};

}  // namespace glim::test
