#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/byte_buffer.h"
#include "platform/x11/x11_connection.h"

namespace glim {

// True when server time `time` is `since` or later. The server's clock is 32
// bits of milliseconds and wraps after about 49.7 days: times are compared by
// their difference, as X does, so a time just after the wrap is later.
constexpr bool ServerTimeNotBefore(xcb_timestamp_t time, xcb_timestamp_t since) {
  return static_cast<int32_t>(time - since) >= 0;
}

// Owns the CLIPBOARD selection on its own connection and answers requests for
// it (ICCCM): TARGETS, TIMESTAMP, MULTIPLE, image/png (when there is PNG data)
// and image/bmp; data above one property's worth goes by the INCR protocol.
// What requestors can ask of it is bounded: a MULTIPLE request of at most
// kMaxMultiplePairs pairs, at most kMaxTransfers INCR transfers at a time.
class SelectionServer {
 public:
  static constexpr size_t kMaxMultiplePairs = 64;
  static constexpr size_t kMaxTransfers = 8;

  // `bmp` and `png` must outlive the server; `png` may be empty.
  SelectionServer(X11Connection& x, const ByteBuffer& bmp, const ByteBuffer& png);
  SelectionServer(const SelectionServer&) = delete;
  SelectionServer& operator=(const SelectionServer&) = delete;

  // Creates the owner window and takes the selection with a real server time
  // stamp. False when the selection could not be had.
  [[nodiscard]] bool TakeOwnership();

  // Failed: refused, or the connection failed; NoAnswer: the manager kept silent.
  enum class HandOver { Saved, Failed, NoAnswer };
  // Asks the clipboard manager to save the data (SAVE_TARGETS) and serves it
  // while the manager reads, until it answers or `timeout` passes.
  [[nodiscard]] HandOver HandToManager(std::chrono::milliseconds timeout);

  // Serves requests until another client owns the selection and every INCR
  // transfer under way has ended, or the connection is lost.
  void ServeUntilLost();

  xcb_window_t Window() const { return window_; }

 private:
  struct Transfer {
    xcb_window_t Requestor = XCB_WINDOW_NONE;
    xcb_atom_t Property = XCB_ATOM_NONE;
    xcb_atom_t Type = XCB_ATOM_NONE;
    const ByteBuffer* Data = nullptr;
    size_t Offset = 0;
    std::chrono::steady_clock::time_point LastActivity;
  };

  using Clock = std::chrono::steady_clock;
  // Handles events until `done` turns true, the deadline passes or the connection fails.
  template <typename Done>
  void Loop(Done done, Clock::time_point deadline);
  void Handle(const xcb_generic_event_t& event);
  void OnSelectionRequest(const xcb_selection_request_event_t& request);
  void OnPropertyNotify(const xcb_property_notify_event_t& notify);
  bool Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
  bool ConvertMultiple(xcb_window_t requestor, xcb_atom_t property);
  bool SendData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                const ByteBuffer& data);
  void DropStalledTransfers();
  std::vector<xcb_atom_t> Targets() const;

  X11Connection& x_;
  const ByteBuffer& bmp_;
  const ByteBuffer& png_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_timestamp_t owned_since_ = XCB_CURRENT_TIME;
  bool lost_ = false;
  size_t chunk_ = 0;
  std::vector<Transfer> transfers_;
  // Answer to SAVE_TARGETS: 0 none yet, 1 saved, -1 refused.
  int manager_answer_ = 0;
};

}  // namespace glim
