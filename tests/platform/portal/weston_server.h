#pragma once

#include <sys/types.h>

#include <string>

namespace glim::test {

// A headless weston, started and stopped by this test process: a Wayland
// compositor that offers no screen copy (zwlr_screencopy_manager_v1), as
// GNOME's and KDE's do not. Under root it runs as nobody with a runtime
// folder of its own; root reaches its socket all the same.
class WestonServer {
 public:
  WestonServer() = default;
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;
  ~WestonServer() { Stop(); }

  static bool Installed();  // weston is on PATH

  // Starts weston with one 1920x1080 output and waits until its socket
  // takes connections. False with `problem` when it does not come up.
  bool Start(std::string* problem);
  void Stop();

  // The Wayland socket, an absolute path (for WAYLAND_DISPLAY).
  const std::string& WaylandSocket() const { return wayland_socket_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string wayland_socket_;
};

}  // namespace glim::test
