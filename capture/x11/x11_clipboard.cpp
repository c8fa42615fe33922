#include "capture/x11/x11_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

#include "capture/posix/serving_child.h"
#include "capture/x11/x11_reply.h"
#include "capture/x11/x11_selection_server.h"

namespace glim {

namespace {

// How long the manager may take to read and save the data.
constexpr std::chrono::seconds kManagerTimeout{10};
// How long the serving child may take to report that it owns the selection.
constexpr std::chrono::seconds kChildReport{10};

using Clock = std::chrono::steady_clock;

// The owner of CLIPBOARD_MANAGER; None when no clipboard manager runs.
xcb_window_t Manager(X11Connection& x) {
  xcb_connection_t* c = x.Get();
  XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      c, xcb_get_selection_owner(c, x.Atoms().ClipboardManager), nullptr));
  return owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
}

SelectionServer::HandOver HandToManager(const std::string& display, const ClipboardBytes& image) {
  X11Connection own;
  std::string problem;
  if (!own.Open(display, &problem)) return SelectionServer::HandOver::Failed;
  SelectionServer server(own, image.Bmp, image.Png);
  if (!server.TakeOwnership()) return SelectionServer::HandOver::Failed;
  return server.HandToManager(kManagerTimeout);
}

// Drops the pages of the image's pixel block from this process: only its
// page-aligned interior, so that nothing else on those pages is touched. The
// block is private memory, so the caller's copy stays as it is; the child
// never reads the image again.
void ReleaseImagePages(const CaptureBitmap* image) {
  if (image == nullptr || image->SizeBytes() == 0) return;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<uintptr_t>(page_size);
  const auto start = reinterpret_cast<uintptr_t>(image->Data());
  const uintptr_t begin = (start + page - 1) / page * page;
  const uintptr_t end = (start + image->SizeBytes()) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// Runs in the serving process; never returns. Everything the parent had open
// stays the parent's (its X connection, the pipes of whoever started it):
// only the report pipe is kept, and standard input and output go to /dev/null.
[[noreturn]] void ServeAsChild(const std::string& display, const ClipboardBytes& image,
                               const ClipboardSession& session, int report) {
  const int report_fd = DetachServingChild(report);
  // It may serve for days: it keeps only the encoded bytes it serves.
  if (session.ForgetInChild) session.ForgetInChild();
  ReleaseImagePages(image.Image);
  X11Connection own;
  std::string problem;
  bool owned = own.Open(display, &problem);
  SelectionServer server(own, image.Bmp, image.Png);
  owned = owned && server.TakeOwnership();
  const char answer = owned ? '1' : '0';
  ssize_t written;
  do {
    written = write(report_fd, &answer, 1);
  } while (written < 0 && errno == EINTR);
  close(report_fd);
  if (owned) server.ServeUntilLost();
  // _exit: no destructors, atexit handlers or stdio flushes of the parent's state.
  _exit(owned ? 0 : 1);
}

// Waits for `child` to end, until `deadline`; false when it has not.
bool Reap(pid_t child, Clock::time_point deadline) {
  while (true) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline) return false;
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

// Reads the child's one-byte report, until `deadline`; '0' when none came.
char ReadReport(int fd, Clock::time_point deadline) {
  char answer = '0';
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return '0';
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return '0';
    ssize_t got;
    do {
      got = read(fd, &answer, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? answer : '0';
  }
}

bool ServeFromChild(const std::string& display, const ClipboardBytes& image,
                    const ClipboardSession& session) {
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
    ServeAsChild(display, image, session, report[1]);
  }
  close(report[1]);
  const auto deadline = Clock::now() + kChildReport;
  // The middle process ends at once; should it not, it is left to end on its own.
  (void)Reap(child, deadline);
  const char answer = ReadReport(report[0], deadline);
  close(report[0]);
  return answer == '1';
}

}  // namespace

bool PutImageOnClipboard(X11Connection& x, const ClipboardBytes& image, ClipboardSession& session) {
  if (!x.Ok() || image.Bmp.empty()) return false;
  const xcb_window_t manager = Manager(x);
  if (manager != XCB_WINDOW_NONE && manager != session.SilentManager) {
    const auto handed = HandToManager(x.DisplayName(), image);
    if (handed == SelectionServer::HandOver::Saved) return true;
    if (handed == SelectionServer::HandOver::NoAnswer) session.SilentManager = manager;
  }
  if (!x.Ok()) return false;
  return ServeFromChild(x.DisplayName(), image, session);
}

}  // namespace glim
