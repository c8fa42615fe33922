#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace glim::test {

// The test window program (glim_wayland_test_window) run by a test: a
// toplevel with a title, painted with the pattern of a seed.
class TestWindowProcess {
 public:
  TestWindowProcess() = default;
  TestWindowProcess(const TestWindowProcess&) = delete;
  TestWindowProcess& operator=(const TestWindowProcess&) = delete;
  ~TestWindowProcess() { Stop(); }

  // Starts it on the compositor at `wayland_socket`, with `fullscreen`
  // covering its output. False when it cannot run.
  bool Start(const std::string& wayland_socket, const std::string& title, int seed,
             bool fullscreen = false);
  // Starts the test panel (glim_wayland_test_panel) of `height` instead.
  bool StartPanel(const std::string& wayland_socket, int height);
  // Starts the test pointer (glim_wayland_test_pointer) at layout point (x, y).
  bool StartPointer(const std::string& wayland_socket, int x, int y, int width, int height);
  // Waits until it reports a painting of `width` x `height` on the screen.
  bool WaitShown(int width, int height,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the line `wanted` (the panel's "ready").
  bool WaitLine(const std::string& wanted,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Stop();

 private:
  bool Run(std::vector<std::string> args, const std::string& wayland_socket);

  pid_t pid_ = -1;
  int out_ = -1;  // its standard output
  std::string pending_;
};

}  // namespace glim::test
