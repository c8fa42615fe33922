#include "platform/x11/x11_connection.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/posix/display_deadline.h"
#include "platform/x11/x11_reply.h"

namespace glim {

std::string DisplayNameFromEnvironment() {
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

namespace {

std::string CannotOpen(const std::string& display_name) {
  if (display_name.empty()) return "cannot open display (DISPLAY is not set)";
  return "cannot open display " + display_name;
}

// xcb_connect waits without limit for the server's answer to the connection
// setup, so it runs on a thread of its own. When the answer has not come by
// the deadline, the thread is left to itself: whatever it connects later it
// disconnects again.
struct PendingConnect {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;
  xcb_connection_t* Connection = nullptr;
  int Screen = 0;
};

// nullptr when the setup did not finish within kDisplayAnswerTimeout;
// otherwise what xcb_connect returned (which may be in its error state).
xcb_connection_t* ConnectWithinDeadline(const std::string& display_name, int* screen_number) {
  auto pending = std::make_shared<PendingConnect>();
  try {
    std::thread([pending, display_name] {
      int screen = 0;
      xcb_connection_t* connection = xcb_connect(display_name.c_str(), &screen);
      const std::lock_guard<std::mutex> hold(pending->Lock);
      if (pending->Abandoned) {
        xcb_disconnect(connection);
        return;
      }
      pending->Connection = connection;
      pending->Screen = screen;
      pending->Finished = true;
      pending->Done.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: connect here, as XCB alone would.
    return xcb_connect(display_name.c_str(), screen_number);
  }
  std::unique_lock<std::mutex> hold(pending->Lock);
  if (!pending->Done.wait_for(hold, kDisplayAnswerTimeout, [&] { return pending->Finished; })) {
    pending->Abandoned = true;
    return nullptr;
  }
  *screen_number = pending->Screen;
  return pending->Connection;
}

}  // namespace

bool X11Connection::Open(const std::string& display_name, std::string* problem) {
  Close();
  display_name_ = display_name;
  if (display_name.empty()) {
    *problem = CannotOpen(display_name);
    return false;
  }
  int screen_number = 0;
  connection_ = ConnectWithinDeadline(display_name, &screen_number);
  if (!connection_) {
    *problem = CannotOpen(display_name) + " (the server did not answer within " +
               std::to_string(kDisplayAnswerTimeout.count() / 1000) + " seconds)";
    return false;
  }
  if (xcb_connection_has_error(connection_)) {
    Close();
    *problem = CannotOpen(display_name);
    return false;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    Close();
    *problem = CannotOpen(display_name) + " (no such screen)";
    return false;
  }
  screen_ = it.data;
  image_lsb_first_ = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0;
       xcb_format_next(&f)) {
    if (f.data->depth == screen_->root_depth) {
      root_bits_per_pixel_ = f.data->bits_per_pixel;
      root_scanline_pad_ = f.data->scanline_pad;
    }
  }
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0;
       xcb_depth_next(&d)) {
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0;
         xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen_->root_visual) {
        red_mask_ = v.data->red_mask;
        green_mask_ = v.data->green_mask;
        blue_mask_ = v.data->blue_mask;
        visual_class_ = v.data->_class;
        colormap_entries_ = v.data->colormap_entries;
      }
    }
  }
  // Asked for before the atoms are waited for, so that their answers come in
  // that round trip: the first use of an extension then costs no round trip
  // of its own, and XCB never waits for one without a deadline (it looks an
  // extension up, and waits, when a request of it is sent).
  xcb_prefetch_extension_data(connection_, &xcb_shm_id);
  xcb_prefetch_extension_data(connection_, &xcb_xfixes_id);
  xcb_prefetch_extension_data(connection_, &xcb_randr_id);
  if (!InternAtoms(connection_, &atoms_)) {
    Close();
    *problem = CannotOpen(display_name) + " (the connection failed)";
    return false;
  }
  return true;
}

void X11Connection::Close() {
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
  screen_ = nullptr;
  atoms_ = X11Atoms{};
}

bool X11Connection::Ok() const {
  return connection_ != nullptr && xcb_connection_has_error(connection_) == 0;
}

bool X11Connection::Sync() {
  if (!Ok()) return false;
  const auto reply =
      TakeReply(connection_, xcb_get_input_focus_reply, xcb_get_input_focus(connection_));
  // Errors of requests nobody waited for arrive as events; drop them so they
  // do not pile up over a long run.
  while (XcbPtr<xcb_generic_event_t> stale{xcb_poll_for_queued_event(connection_)}) {
  }
  return reply != nullptr;
}

xcb_timestamp_t X11Connection::ServerTime(xcb_window_t window, std::chrono::milliseconds timeout) {
  if (!Ok()) return 0;
  // Appending nothing to a property changes nothing but still reports the
  // server's time in a PropertyNotify event.
  xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window, atoms_.GlimSelection,
                      XCB_ATOM_INTEGER, 32, 0, nullptr);
  xcb_flush(connection_);
  // The event never comes when nobody selected PropertyChange on the window:
  // waiting is bounded so that such a caller fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const int fd = xcb_get_file_descriptor(connection_);
  while (Ok()) {
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      if (notify->window == window && notify->atom == atoms_.GlimSelection) return notify->time;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
  return 0;
}

}  // namespace glim
