#pragma once

#include <poll.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/wayland_output.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace glim {

// A connection to a Wayland compositor and the globals glim uses. A
// compositor that goes away leaves the connection in an error state: Ok()
// turns false and nothing exits the process. So does one that does not
// answer within kDisplayAnswerTimeout: it is taken as hung and nothing waits
// on the connection again.
class WaylandConnection {
 public:
  WaylandConnection() = default;
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;
  ~WaylandConnection() { Close(); }

  // Connects to `name` (as in $WAYLAND_DISPLAY: a socket name in
  // $XDG_RUNTIME_DIR or an absolute path) and learns the globals and the
  // output layout. False with `problem` when it cannot.
  bool Open(const std::string& name, std::string* problem);
  void Close();
  bool Ok() const;
  // True when the last Open's compositor stopped answering (its connection
  // was given up at the deadline), rather than being absent or broken.
  bool Hung() const { return hung_; }

  // Sends what is queued and waits until the compositor has answered it;
  // false when the connection broke or the answer did not come within
  // kDisplayAnswerTimeout.
  bool Roundtrip();
  // Waits for and handles the next events; false when the connection broke
  // or nothing came by `deadline`, which gives the connection up as hung.
  bool Dispatch(std::chrono::steady_clock::time_point deadline);
  // Waits until the compositor sends events (they are handled), one of
  // `others` is ready (its revents say how) or `timeout_ms` passes: a
  // serving process watches its readers' pipes and the compositor at once.
  // False only when the connection broke.
  bool DispatchAlongside(std::vector<pollfd>& others, int timeout_ms);

  wl_display* Display() const { return display_; }
  wl_shm* Shm() const { return shm_; }
  zwlr_screencopy_manager_v1* ScreenCopy() const { return screencopy_; }
  // The window list's global (name 0: the compositor offers none), bound by
  // whoever lists the windows.
  struct Global {
    uint32_t Name = 0;
    uint32_t Version = 0;
  };
  Global ToplevelsGlobal() const { return toplevels_global_; }
  wl_registry* Registry() const { return registry_; }
  zwlr_data_control_manager_v1* DataControl() const { return data_control_; }
  wl_seat* Seat() const { return seat_; }
  // Outputs in the order the compositor announced them.
  const std::vector<std::unique_ptr<WaylandOutput>>& Outputs() const { return outputs_; }

 private:
  static const wl_registry_listener kRegistryListener;
  void AddGlobal(uint32_t name, const char* interface, uint32_t version);
  void RemoveGlobal(uint32_t name);

  // Marks the connection as given up: the compositor did not answer in time.
  void GiveUp();

  enum class ReadOutcome : uint8_t {
    Read,    // the display's events were read, to be dispatched
    Idle,    // the wait ended with nothing from the display
    Failed,  // the connection broke, or the wait itself failed
  };
  // One wait for events under libwayland's read protocol: polls `watched`, the
  // display's descriptor first, for `timeout_ms()` milliseconds (asked again
  // after a signal), and reads the display's events when it has some. Each
  // entry's revents tells how it is ready (0 after an idle or failed poll); an
  // entry keeps its revents when the connection failed before the poll.
  template <typename Timeout>
  ReadOutcome ReadEvents(pollfd* watched, nfds_t count, Timeout timeout_ms);

  wl_display* display_ = nullptr;
  bool broken_ = false;  // a write or read failed, or the compositor did not answer
  bool hung_ = false;    // the compositor did not answer in time
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  zxdg_output_manager_v1* xdg_outputs_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  Global toplevels_global_;
  zwlr_data_control_manager_v1* data_control_ = nullptr;
  wl_seat* seat_ = nullptr;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
};

}  // namespace glim
