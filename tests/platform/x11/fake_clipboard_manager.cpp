/*
 * Runs the event loop of a small X11 clipboard manager on a background thread. The constructor
 * starts Run and waits on ready_; Run opens its own connection, claims CLIPBOARD_MANAGER and
 * handles events until stop_ is set or the connection fails. An accepted save spans two events:
 * the SelectionRequest starts a conversion of CLIPBOARD, and the later SelectionNotify stores the
 * bytes, takes CLIPBOARD over and answers the first request. The test thread reads saved_ under
 * mutex_, while the flags and counters it sees are atomic.
 */
#include "tests/platform/x11/fake_clipboard_manager.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tests/platform/x11/test_client.h"

namespace glim::test {

FakeClipboardManager::FakeClipboardManager(const std::string& display, Mode mode)
    : mode_(mode), thread_(&FakeClipboardManager::Run, this, display) {
  TestClient::WaitFor([this] { return ready_.load(); });
}

FakeClipboardManager::~FakeClipboardManager() {
  // Must precede the join, since Run leaves its loop on this flag while the connection is healthy.
  stop_ = true;
  thread_.join();
}

std::string FakeClipboardManager::Saved() {
  std::lock_guard<std::mutex> lock(mutex_);
  return saved_;
}

void FakeClipboardManager::Run(std::string display) {
  TestClient x(display);
  if (!x.Ok()) return;
  xcb_connection_t* c = x.Get();
  const xcb_atom_t manager = x.Atom("CLIPBOARD_MANAGER");
  const xcb_atom_t clipboard = x.Atom("CLIPBOARD");
  const xcb_atom_t save_targets = x.Atom("SAVE_TARGETS");
  const xcb_atom_t bmp = x.Atom("image/bmp");
  const xcb_atom_t targets = x.Atom("TARGETS");
  const xcb_atom_t data_property = x.Atom("FAKE_MANAGER_DATA");
  const xcb_window_t window = x.TakeSelection("CLIPBOARD_MANAGER");
  // Stored before ready_, so a caller that sees Ready() true also reads the final window id.
  window_ = window;
  ready_ = x.SelectionOwner("CLIPBOARD_MANAGER") == window;
  xcb_window_t pending_requestor = XCB_WINDOW_NONE;
  xcb_selection_request_event_t pending{};
  // Answers a request by echoing its fields; a property of None tells the requestor that the
  // conversion failed.
  auto reply = [&](const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, 0, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
  };
  while (!stop_ && !xcb_connection_has_error(c)) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      // The 20 ms limit lets the loop notice stop_ even when no event arrives.
      poll(&p, 1, 20);
      continue;
    }
    // Drops the top bit, which marks events sent by another client: a SelectionNotify arriving as
    // 159 becomes 31.
    const int type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
      const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
      if (request.selection == manager && request.target == save_targets) {
        ++save_requests_;
        if (mode_ == Mode::Silent) {
          // Keeps the requestor waiting for an answer that never comes.
        } else if (mode_ == Mode::Refuse) {
          reply(request, XCB_ATOM_NONE);
        } else {
          // Read the data first; answer once it has arrived.
          pending = request;
          pending_requestor = request.requestor;
          xcb_convert_selection(c, window, clipboard, bmp, data_property, request.time);
          xcb_flush(c);
        }
      } else if (request.selection == clipboard && request.target == bmp) {
        // Works on a copy, so the mutex is not held during the X calls.
        const std::string data = Saved();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, bmp, 8,
                            static_cast<uint32_t>(data.size()), data.data());
        reply(request, request.property);
      } else if (request.selection == clipboard && request.target == targets) {
        const xcb_atom_t list[] = {targets, bmp};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            XCB_ATOM_ATOM, 32, 2, list);
        reply(request, request.property);
      } else {
        reply(request, XCB_ATOM_NONE);
      }
    } else if (type == XCB_SELECTION_NOTIFY && pending_requestor != XCB_WINDOW_NONE) {
      const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
      bool saved = false;
      if (notify->property != XCB_ATOM_NONE) {
        if (const auto bytes = x.PropertyBytes(window, data_property)) {
          std::lock_guard<std::mutex> lock(mutex_);
          saved_ = bytes->second;
          saved = true;
        }
      }
      if (saved) {
        // Claimed before the reply, so a requestor that exits on success leaves CLIPBOARD with an
        // owner.
        xcb_set_selection_owner(c, window, clipboard, pending.time);
        x.Sync();
      }
      reply(pending, saved ? pending.property : xcb_atom_t{XCB_ATOM_NONE});
      pending_requestor = XCB_WINDOW_NONE;
    }
    std::free(event);
  }
}

}  // namespace glim::test
