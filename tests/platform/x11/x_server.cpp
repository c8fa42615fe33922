/*
 * Runs Xvfb, and openbox on request, as child processes for tests. Start launches Xvfb, reads the
 * display number it reports through a pipe, and hands over to StartWindowManager, which waits
 * until a probe window is really framed; a failure after launch goes through Stop, so no
 * half-started server is left. The shared server sits in a googletest environment: the first
 * SharedServer call starts it, later calls return the same result, and the environment's TearDown
 * ends it.
 */
#include "tests/platform/x11/x_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/required.h"

namespace glim::test {

namespace {

// Xvfb and openbox each get this long; the second wait sets a deadline of its own.
constexpr auto kStartTimeout = std::chrono::seconds(15);

// Also true when the writer has hung up, where the following read returns 0. A timeout and a poll
// error both give false.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

// True once openbox has set _NET_SUPPORTING_WM_CHECK on the root.
bool WindowManagerReady(const std::string& display) {
  // xcb_connect returns an object even on failure, so the error is asked for separately and
  // xcb_disconnect runs in either case.
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool ready = false;
  if (!xcb_connection_has_error(c)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    if (atom) {
      xcb_get_property_reply_t* prop = xcb_get_property_reply(
          c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
      // One window id is 4 bytes; a property not yet set has length 0.
      ready = prop && xcb_get_property_value_length(prop) == 4;
      std::free(prop);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return ready;
}

// Maps a probe window and waits briefly for the window manager to frame it.
bool ProbeManaged(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool managed = false;
  if (!xcb_connection_has_error(c)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, window);
    // The window starts as a child of the root, so another parent means a frame was put round it.
    // 50 tries 10 ms apart give up after about half a second.
    for (int i = 0; i < 50 && !managed; ++i) {
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
      managed = tree && tree->parent != screen->root;
      std::free(tree);
      if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_destroy_window(c, window);
    // Window ids come back with the next client: wait until openbox has let
    // this one go, or it may take a later window for it.
    static const char kList[] = "_NET_CLIENT_LIST";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kList - 1, kList), nullptr);
    // Waits about 2 seconds at most (200 * 10 ms), and only for a window that was managed. The
    // probe still counts as managed if the list is slow to change.
    for (int i = 0; atom && managed && i < 200; ++i) {
      xcb_get_property_reply_t* list = xcb_get_property_reply(
          c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
      bool listed = false;
      if (list) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        for (int k = 0; k < xcb_get_property_value_length(list) / 4; ++k) {
          listed = listed || ids[k] == window;
        }
      }
      std::free(list);
      if (!listed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return managed;
}

}  // namespace

bool XServer::Installed() { return ProgramOnPath("Xvfb"); }

bool XServer::Start(int width, int height, int depth, bool window_manager, std::string* problem,
                    int number) {
  // Ends any server this object already runs, so its process ids are not overwritten and lost.
  Stop();
  if (!Installed()) {
    *problem = "Xvfb is not installed";
    return false;
  }
  // -displayfd: Xvfb picks a free display number and writes it when ready.
  int ready[2];
  if (pipe(ready) != 0) {
    *problem = "pipe failed";
    return false;
  }
  // Only the read end closes on exec: Xvfb must inherit the write end, whose number it gets as the
  // -displayfd argument.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  const std::string fd = std::to_string(ready[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                   screen, "-nolisten",  "tcp", "-noreset"};
  // The display goes right after the program name, as in "Xvfb :7 -displayfd ...".
  if (number >= 0) args.insert(args.begin() + 1, ":" + std::to_string(number));
  xvfb_ = StartBackground(args);
  // With this copy left open, an Xvfb that died early would never show as end of file, and the
  // loop would run to its deadline.
  close(ready[1]);
  std::string reported;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  // The newline marks the number as complete: a read may bring "12" first and "3\n" later, which
  // must become 123.
  while (reported.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (!WaitReadable(ready[0], std::chrono::milliseconds(200))) continue;
    char buffer[32];
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    reported.append(buffer, static_cast<size_t>(n));
  }
  close(ready[0]);
  if (reported.find('\n') == std::string::npos) {
    Stop();
    *problem = "Xvfb did not start";
    return false;
  }
  number_ = std::atoi(reported.c_str());
  display_ = ":" + std::to_string(number_);
  return !window_manager || StartWindowManager(problem);
}

bool XServer::StartForTest(int width, int height, int depth, bool window_manager) {
  std::string problem;
  if (Start(width, height, depth, window_manager, &problem)) return true;
  SkipOrFailWithoutServer(problem);
  return false;
}

bool XServer::StartWindowManager(std::string* problem) {
  if (!ProgramOnPath("openbox")) {
    *problem = "openbox is not installed";
    Stop();
    return false;
  }
  openbox_ = StartChild({"openbox", "--sm-disable"}, EnvironmentWith("DISPLAY=" + display_));
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  // Running out of time here also skips the probe loop, which shares the deadline, and ends in the
  // failure below.
  while (std::chrono::steady_clock::now() < deadline) {
    if (WindowManagerReady(display_)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Ready means managing: a probe window must come back framed.
  while (std::chrono::steady_clock::now() < deadline) {
    if (ProbeManaged(display_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *problem = "openbox did not start";
  Stop();
  return false;
}

// The check matters: kill with -1, the value for no server, would signal every process this user
// may signal.
void XServer::Freeze(bool frozen) {
  if (xvfb_ > 0) kill(xvfb_, frozen ? SIGSTOP : SIGCONT);
}

// openbox goes first, while its display still exists. The display number and name stay set; only
// the process ids are reset.
void XServer::Stop() {
  StopProcess(openbox_, SIGTERM);
  openbox_ = -1;
  if (xvfb_ > 0) kill(xvfb_, SIGCONT);  // a frozen server could not end
  StopProcess(xvfb_, SIGTERM);
  xvfb_ = -1;
}

// SIGKILL ends a frozen server too, so no SIGCONT is needed. Xvfb goes before openbox, so the
// display vanishes under its clients as in a crash.
void XServer::Kill() {
  StopProcess(xvfb_, SIGKILL);
  xvfb_ = -1;
  // A killed server leaves its lock and socket behind; they were its own.
  if (number_ >= 0) {
    unlink(("/tmp/.X" + std::to_string(number_) + "-lock").c_str());
    unlink(("/tmp/.X11-unix/X" + std::to_string(number_)).c_str());
  }
  StopProcess(openbox_, SIGKILL);
  openbox_ = -1;
}

namespace {

class SharedServerEnvironment : public ::testing::Environment {
 public:
  XServer* Get(std::string* problem) {
    // A failed start is not tried again: later callers get the stored problem at once instead of
    // another long wait.
    if (!tried_) {
      tried_ = true;
      server_ = std::make_unique<XServer>();
      if (!server_->Start(1024, 768, 24, true, &problem_)) server_.reset();
    }
    *problem = problem_;
    return server_.get();
  }
  void TearDown() override { server_.reset(); }

 private:
  bool tried_ = false;
  std::unique_ptr<XServer> server_;
  std::string problem_;
};

// Registered during static initialization, before the tests run. googletest takes ownership of the
// object and deletes it, so nothing here may.
SharedServerEnvironment* const g_environment = static_cast<SharedServerEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SharedServerEnvironment));

}  // namespace

XServer* SharedServer(std::string* problem) { return g_environment->Get(problem); }

// Looks for Xvfb again rather than reading `problem`. A missing openbox is therefore a failure,
// not a skip, since Xvfb itself is there.
void SkipOrFailWithoutServer(const std::string& problem) {
  if (!XServer::Installed()) GLIM_SKIP_MISSING("Xvfb is not installed");
  FAIL() << "cannot start the X server: " << problem;
}

}  // namespace glim::test
