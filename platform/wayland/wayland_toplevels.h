#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "platform/wayland/wayland_connection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace glim {

// The compositor's windows as zwlr_foreign_toplevel_manager_v1 lists them:
// title, app id, activated and maximized state, and a way to activate one.
// Each window gets an id of its own for the core (never reused in a run).
class WaylandToplevels {
 public:
  struct Toplevel {
    WaylandToplevels* Owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* Handle = nullptr;
    WindowId Id = kNoWindow;
    std::string Title, AppId;
    bool Activated = false, Maximized = false;
  };

  WaylandToplevels() = default;
  WaylandToplevels(const WaylandToplevels&) = delete;
  WaylandToplevels& operator=(const WaylandToplevels&) = delete;
  ~WaylandToplevels() { Release(); }

  // Binds the window list on first use and brings it up to date; false when
  // the compositor offers none or the connection broke.
  bool Refresh(WaylandConnection& connection);
  // Call before the connection closes.
  void Release();

  // The window whose title is exactly `title`, picked as PickWindowByTitle
  // (title_match.h) picks: the activated one, else the first announced; null
  // when none is.
  const Toplevel* FindByTitle(const std::string& title) const;
  const Toplevel* Activated() const;
  const Toplevel* Find(WindowId id) const;
  // Asks the compositor to activate the window for the connection's seat.
  void Activate(WaylandConnection& connection, WindowId id);

 private:
  static const zwlr_foreign_toplevel_manager_v1_listener kManagerListener;
  static const zwlr_foreign_toplevel_handle_v1_listener kHandleListener;

  zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
  wl_display* display_ = nullptr;  // the connection the manager belongs to
  std::vector<std::unique_ptr<Toplevel>> toplevels_;
  WindowId next_id_ = 1;
};

}  // namespace glim
