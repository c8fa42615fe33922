#pragma once

#include <sys/types.h>

#include <string>

namespace glim::test {

// A virtual X server (Xvfb) on a free display number, optionally with the
// openbox window manager, started and stopped by this test process.
class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() { Stop(); }

  static bool Installed();  // Xvfb is on PATH

  // Starts Xvfb with one screen of the given size and depth and waits until
  // it takes connections; with `window_manager`, also openbox, waiting until
  // it manages the screen. False (with `problem`) when either fails.
  // `number` picks the display number; -1 lets Xvfb choose a free one.
  bool Start(int width, int height, int depth, bool window_manager, std::string* problem,
             int number = -1);
  // Start for one test: where the server does not start, skips or fails the
  // test as SkipOrFailWithoutServer does and returns false, and the test
  // returns.
  bool StartForTest(int width, int height, int depth, bool window_manager);
  // Ends openbox and Xvfb by their process ids.
  void Stop();
  // Kills Xvfb at once, as a crash would; the window manager is stopped too.
  void Kill();
  // Stops Xvfb where it is (SIGSTOP), as a hung server, or lets it go on.
  void Freeze(bool frozen);

  const std::string& Display() const { return display_; }
  int Number() const { return number_; }
  bool Running() const { return xvfb_ > 0; }

 private:
  bool StartWindowManager(std::string* problem);

  pid_t xvfb_ = -1;
  pid_t openbox_ = -1;
  int number_ = -1;
  std::string display_;
};

// The server most tests share: 1024x768x24 with openbox, started on first
// use and stopped when the test program ends. Null when it cannot be started
// (the reason is in `problem`).
XServer* SharedServer(std::string* problem);

// For a test's SetUp that has no server: skips the test where Xvfb is not
// installed, and fails it with `problem` where the server would not start.
// Either way the test body does not run; SetUp returns after it.
void SkipOrFailWithoutServer(const std::string& problem);

}  // namespace glim::test
