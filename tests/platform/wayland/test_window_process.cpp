/*
 * Runs a helper program as a child process and follows it through a pipe on its standard output.
 * The Start methods only build the arguments; Run ends any earlier child and launches the new one
 * against the given compositor. The waiting methods collect output in pending_ and take whole
 * lines from it, so lines they have passed are gone for later waits.
 */
#include "tests/platform/wayland/test_window_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "tests/support/process.h"

namespace glim::test {

bool TestWindowProcess::Start(const std::string& wayland_socket, const std::string& title, int seed,
                              bool fullscreen) {
  std::vector<std::string> args = {GLIM_WAYLAND_TEST_WINDOW, title, std::to_string(seed)};
  // It goes right after the program name, since the window program looks for the flag only in its
  // first argument.
  if (fullscreen) args.insert(args.begin() + 1, "--fullscreen");
  return Run(args, wayland_socket);
}

bool TestWindowProcess::StartPanel(const std::string& wayland_socket, int height) {
  return Run({GLIM_WAYLAND_TEST_PANEL, std::to_string(height)}, wayland_socket);
}

bool TestWindowProcess::StartPointer(const std::string& wayland_socket, int x, int y, int width,
                                     int height) {
  return Run({GLIM_WAYLAND_TEST_POINTER, std::to_string(x), std::to_string(y),
              std::to_string(width), std::to_string(height)},
             wayland_socket);
}

bool TestWindowProcess::Run(std::vector<std::string> args, const std::string& wayland_socket) {
  Stop();
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  // Its complaints go to the test's own standard error.
  pid_ = StartChild(args, EnvironmentWith("WAYLAND_DISPLAY=" + wayland_socket), pipe_ends[1],
                    STDERR_FILENO);
  // With this copy of the write end left open, read would not see the end of the output when the
  // child exits.
  close(pipe_ends[1]);
  out_ = pipe_ends[0];
  return pid_ > 0;
}

bool TestWindowProcess::WaitShown(int width, int height, std::chrono::milliseconds timeout) {
  return WaitLine("ready " + std::to_string(width) + " " + std::to_string(height), timeout);
}

bool TestWindowProcess::WaitLine(const std::string& wanted, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Only the latest painting counts: the compositor may resize the window again.
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      // With "ready 640 480" and "ready 1920 1080" both queued, a wait for 640 x 480 passes over
      // the first line, because another whole line follows it.
      if (line == wanted && pending_.find('\n') == std::string::npos) return true;
    }
    pollfd p{out_, POLLIN, 0};
    // Short waits of 50 ms bring the loop back to its deadline check while the child is silent.
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;  // it ended
    pending_.append(buffer, static_cast<size_t>(n));
  }
  return false;
}

void TestWindowProcess::Stop() {
  if (pid_ > 0) StopProcess(pid_, SIGTERM);
  // Resetting the members lets Stop run again harmlessly, as Run and the destructor both call it.
  pid_ = -1;
  if (out_ >= 0) close(out_);
  out_ = -1;
  pending_.clear();
}

}  // namespace glim::test
