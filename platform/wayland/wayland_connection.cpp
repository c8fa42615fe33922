#include "platform/wayland/wayland_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/display_deadline.h"

namespace glim {

namespace {

// Binds `interface` at the highest version both sides know.
template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered) {
  const uint32_t version = std::min<uint32_t>(offered, static_cast<uint32_t>(interface->version));
  return static_cast<T*>(wl_registry_bind(registry, name, interface, version));
}

}  // namespace

const wl_registry_listener WaylandConnection::kRegistryListener = {
    [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
      static_cast<WaylandConnection*>(data)->AddGlobal(name, interface, version);
    },
    [](void* data, wl_registry*, uint32_t name) {
      static_cast<WaylandConnection*>(data)->RemoveGlobal(name);
    },
};

bool WaylandConnection::Open(const std::string& name, std::string* problem) {
  Close();
  hung_ = false;
  if (name.empty()) {
    *problem = "no Wayland display (WAYLAND_DISPLAY is empty)";
    return false;
  }
  display_ = wl_display_connect(name.c_str());
  if (!display_) {
    *problem = "cannot connect to Wayland display " + name;
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The first round trip lists the globals; the second brings the outputs'
  // descriptions asked for while binding them.
  if (!Roundtrip() || !Roundtrip()) {
    *problem = hung_ ? "Wayland display " + name + " did not answer within " +
                           std::to_string(kDisplayAnswerTimeout.count() / 1000) + " seconds"
                     : "Wayland display " + name + " broke the connection";
    Close();
    return false;
  }
  return true;
}

void WaylandConnection::AddGlobal(uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm_) {
    shm_ = Bind<wl_shm>(registry_, name, &wl_shm_interface, version);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto* output = Bind<wl_output>(registry_, name, &wl_output_interface, version);
    outputs_.push_back(std::make_unique<WaylandOutput>(output, name));
    outputs_.back()->WatchLayout(xdg_outputs_);
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !xdg_outputs_) {
    xdg_outputs_ =
        Bind<zxdg_output_manager_v1>(registry_, name, &zxdg_output_manager_v1_interface, version);
    // Outputs announced before the manager get their layout now.
    for (auto& output : outputs_) output->WatchLayout(xdg_outputs_);
  } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
             !screencopy_) {
    screencopy_ = Bind<zwlr_screencopy_manager_v1>(registry_, name,
                                                   &zwlr_screencopy_manager_v1_interface, version);
  } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    // Bound when windows are asked for: once bound, the compositor announces
    // every window as a new object.
    toplevels_global_ = {name, version};
  } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 &&
             !data_control_) {
    data_control_ = Bind<zwlr_data_control_manager_v1>(
        registry_, name, &zwlr_data_control_manager_v1_interface, version);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
    seat_ = Bind<wl_seat>(registry_, name, &wl_seat_interface, version);
  }
}

void WaylandConnection::RemoveGlobal(uint32_t name) {
  // Only outputs come and go while glim runs (a monitor unplugged).
  outputs_.erase(std::remove_if(outputs_.begin(), outputs_.end(),
                                [name](const auto& o) { return o->GlobalName() == name; }),
                 outputs_.end());
}

bool WaylandConnection::Ok() const {
  return display_ != nullptr && !broken_ && wl_display_get_error(display_) == 0;
}

void WaylandConnection::GiveUp() {
  broken_ = true;
  hung_ = true;
}

bool WaylandConnection::Roundtrip() {
  if (!Ok()) return false;
  // wl_display_roundtrip would wait for ever on a compositor that stopped
  // answering: the same sync request, waited for with a deadline.
  static const wl_callback_listener kDone = {
      [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  if (!callback) return false;
  wl_callback_add_listener(callback, &kDone, &done);
  const auto deadline = std::chrono::steady_clock::now() + kDisplayAnswerTimeout;
  while (!done && Dispatch(deadline)) {
  }
  wl_callback_destroy(callback);
  return done && Ok();
}

template <typename Timeout>
WaylandConnection::ReadOutcome WaylandConnection::ReadEvents(pollfd* watched, nfds_t count,
                                                             Timeout timeout_ms) {
  // libwayland's read protocol: announce the read, flush, wait, then read or cancel.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return ReadOutcome::Failed;
  }
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    // libwayland keeps a failed write to itself; the connection is gone all the same.
    wl_display_cancel_read(display_);
    broken_ = true;
    return ReadOutcome::Failed;
  }
  int ready;
  do {
    ready = poll(watched, count, timeout_ms());
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    // A failed poll may leave them as they were.
    for (nfds_t i = 0; i < count; ++i) watched[i].revents = 0;
  }
  if (ready < 0) {
    wl_display_cancel_read(display_);
    return ReadOutcome::Failed;
  }
  if (ready == 0 || watched[0].revents == 0) {
    wl_display_cancel_read(display_);
    return ReadOutcome::Idle;
  }
  if (wl_display_read_events(display_) < 0) {
    broken_ = true;
    return ReadOutcome::Failed;
  }
  return ReadOutcome::Read;
}

bool WaylandConnection::Dispatch(std::chrono::steady_clock::time_point deadline) {
  if (!Ok()) return false;
  pollfd display{wl_display_get_fd(display_), POLLIN, 0};
  // The display alone is watched: nothing but the deadline leaves it idle.
  switch (ReadEvents(&display, 1, [deadline] { return MillisecondsUntil(deadline); })) {
    case ReadOutcome::Read:
      return wl_display_dispatch_pending(display_) >= 0;
    case ReadOutcome::Idle:
      GiveUp();
      return false;
    case ReadOutcome::Failed:
      break;
  }
  return false;
}

bool WaylandConnection::DispatchAlongside(std::vector<pollfd>& others, int timeout_ms) {
  if (!Ok()) return false;
  std::vector<pollfd> watched;
  watched.reserve(others.size() + 1);
  watched.push_back({wl_display_get_fd(display_), POLLIN, 0});
  watched.insert(watched.end(), others.begin(), others.end());
  const ReadOutcome outcome =
      ReadEvents(watched.data(), watched.size(), [timeout_ms] { return timeout_ms; });
  for (size_t i = 0; i < others.size(); ++i) others[i].revents = watched[i + 1].revents;
  return outcome != ReadOutcome::Failed && wl_display_dispatch_pending(display_) >= 0;
}

void WaylandConnection::Close() {
  if (!display_) return;
  outputs_.clear();
  if (seat_) wl_seat_destroy(seat_);
  if (data_control_) zwlr_data_control_manager_v1_destroy(data_control_);
  if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (xdg_outputs_) zxdg_output_manager_v1_destroy(xdg_outputs_);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
  display_ = nullptr;
  broken_ = false;  // hung_ stays: it tells why the last Open failed
  registry_ = nullptr;
  shm_ = nullptr;
  xdg_outputs_ = nullptr;
  screencopy_ = nullptr;
  toplevels_global_ = {};
  data_control_ = nullptr;
  seat_ = nullptr;
}

}  // namespace glim
