#pragma once

#include <sys/types.h>

#include <string>

namespace glim::test {

// A headless sway (no GPU: pixman rendering, headless outputs), started and
// stopped by this test process. sway refuses to run as root, so under root
// it runs as nobody with a runtime folder of its own; root reaches its
// sockets all the same.
class SwayServer {
 public:
  SwayServer() = default;
  SwayServer(const SwayServer&) = delete;
  SwayServer& operator=(const SwayServer&) = delete;
  ~SwayServer() { Stop(); }

  static bool Installed();  // sway and swaymsg are on PATH

  // Starts sway with `outputs` headless outputs; `config` holds its output
  // lines (e.g. "output HEADLESS-1 resolution 1920x1080 position 0 0").
  // Waits until its Wayland and IPC sockets are there and every output has
  // its mode. False with `problem` when it does not come up.
  bool Start(int outputs, const std::string& config, std::string* problem);
  void Stop();

  // The Wayland socket, an absolute path (for WAYLAND_DISPLAY).
  const std::string& WaylandSocket() const { return wayland_socket_; }
  // The IPC socket (for SWAYSOCK).
  const std::string& IpcSocket() const { return ipc_socket_; }
  // Stops sway where it is (SIGSTOP), as a hung compositor, or lets it go on.
  void Freeze(bool frozen);
  // Runs swaymsg with `command`; true when sway accepted it.
  bool Command(const std::string& command) const;
  // Runs `swaymsg -t TYPE` and returns its JSON; empty on failure.
  std::string Query(const std::string& type) const;

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string wayland_socket_;
  std::string ipc_socket_;
};

// The sway most tests share: one 1920x1080 output, started on first use and
// stopped when the test program ends. Null when it cannot be started.
SwayServer* SharedSway(std::string* problem);

}  // namespace glim::test
