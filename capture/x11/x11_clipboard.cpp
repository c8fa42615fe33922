#include "capture/x11/x11_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "capture/x11/x11_reply.h"
#include "capture/x11/x11_selection_server.h"

namespace glim {

namespace {

// How long the manager may take to read and save the data.
constexpr std::chrono::seconds kManagerTimeout{10};
// How long the serving child may take to report that it owns the selection.
constexpr int kChildReportMs = 10000;

bool ManagerRuns(X11Connection& x) {
  xcb_connection_t* c = x.Get();
  XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      c, xcb_get_selection_owner(c, x.Atoms().ClipboardManager), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

bool HandToManager(const std::string& display, const ClipboardImage& image) {
  X11Connection own;
  std::string problem;
  if (!own.Open(display, &problem)) return false;
  SelectionServer server(own, image.Bmp, image.Png);
  return server.TakeOwnership() && server.HandToManager(kManagerTimeout);
}

// Runs in the serving process; never returns. Everything the parent had open
// stays the parent's (its X connection, the pipes of whoever started it):
// only the report pipe is kept, and standard input and output go to /dev/null.
[[noreturn]] void ServeAsChild(const std::string& display, const ClipboardImage& image,
                               int report) {
  constexpr int kReport = 3;
  if (report != kReport) {
    dup2(report, kReport);
    close(report);
  }
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > kReport) close(null);
  }
  if (close_range(kReport + 1, ~0u, 0) != 0) {
    const long max = sysconf(_SC_OPEN_MAX);
    for (long fd = kReport + 1; fd < max && fd < (1L << 20); ++fd) close(static_cast<int>(fd));
  }
  // Holds no folder busy.
  if (chdir("/") != 0) {
  }
  X11Connection own;
  std::string problem;
  bool owned = own.Open(display, &problem);
  SelectionServer server(own, image.Bmp, image.Png);
  owned = owned && server.TakeOwnership();
  const char answer = owned ? '1' : '0';
  ssize_t written;
  do {
    written = write(kReport, &answer, 1);
  } while (written < 0 && errno == EINTR);
  close(kReport);
  if (owned) server.ServeUntilLost();
  // _exit: no destructors, atexit handlers or stdio flushes of the parent's state.
  _exit(owned ? 0 : 1);
}

bool ServeFromChild(const std::string& display, const ClipboardImage& image) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // A new session without a terminal, then a second fork so that the
    // server is nobody's child to wait for and never becomes a zombie of glim.
    close(report[0]);
    setsid();
    const pid_t server = fork();
    if (server != 0) _exit(server < 0 ? 1 : 0);
    ServeAsChild(display, image, report[1]);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  char answer = '0';
  pollfd p{report[0], POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, kChildReportMs);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && read(report[0], &answer, 1) != 1) answer = '0';
  close(report[0]);
  return answer == '1';
}

}  // namespace

bool PutImageOnClipboard(X11Connection& x, const ClipboardImage& image) {
  if (!x.Ok() || image.Bmp.empty()) return false;
  if (ManagerRuns(x) && HandToManager(x.DisplayName(), image)) return true;
  if (!x.Ok()) return false;
  return ServeFromChild(x.DisplayName(), image);
}

}  // namespace glim
