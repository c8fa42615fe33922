#include "platform/x11/x11_clipboard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

#include "platform/posix/serving_child.h"
#include "platform/x11/x11_reply.h"
#include "platform/x11/x11_selection_server.h"

namespace glim {

namespace {

// How long the manager may take to read and save the data.
constexpr std::chrono::seconds kManagerTimeout{10};
// How long the serving child may take to report that it owns the selection.
constexpr std::chrono::seconds kChildReport{10};

// The owner of CLIPBOARD_MANAGER; None when no clipboard manager runs.
xcb_window_t Manager(X11Connection& x) {
  xcb_connection_t* c = x.Get();
  const auto owner = TakeReply(c, xcb_get_selection_owner_reply,
                               xcb_get_selection_owner(c, x.Atoms().ClipboardManager));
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
// only the report descriptor is kept.
void ServeAsChild(const std::string& display, const ClipboardBytes& image,
                  const ClipboardSession& session, int report) {
  // It may serve for days: it keeps only the encoded bytes it serves.
  if (session.ForgetInChild) session.ForgetInChild();
  ReleaseImagePages(image.Image);
  X11Connection own;
  std::string problem;
  bool owned = own.Open(display, &problem);
  SelectionServer server(own, image.Bmp, image.Png);
  owned = owned && server.TakeOwnership();
  ReportOwnership(report, owned);
  if (owned) server.ServeUntilLost();
  _exit(owned ? 0 : 1);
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
  const std::string display = x.DisplayName();
  return StartServingChild([&](int report) { ServeAsChild(display, image, session, report); },
                           kChildReport, &session.Problem);
}

}  // namespace glim
