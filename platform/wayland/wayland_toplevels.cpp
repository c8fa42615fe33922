/*
 * Keeps a list of the compositor's windows up to date from the events it sends. Refresh binds the
 * window manager global and makes a round trip; the listeners run inside that dispatch and add,
 * change or erase entries of toplevels_. The lookups only read that list, so they are as fresh as
 * the last dispatch. The pointers they return lead into the list and die with the window's closed
 * event or with Release.
 */
#include "platform/wayland/wayland_toplevels.h"

#include <algorithm>

#include "platform/wayland/title_match.h"

namespace glim {

namespace {

WaylandToplevels::Toplevel* Of(void* data) {
  return static_cast<WaylandToplevels::Toplevel*>(data);
}

}  // namespace

const zwlr_foreign_toplevel_manager_v1_listener WaylandToplevels::kManagerListener = {
    // toplevel: a new window
    [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
      auto* self = static_cast<WaylandToplevels*>(data);
      auto toplevel = std::make_unique<Toplevel>();
      toplevel->Owner = self;
      toplevel->Handle = handle;
      toplevel->Id = self->next_id_++;
      // The listener holds a raw pointer to the entry. That works because each entry has its own
      // heap allocation, which stays put when the vector grows.
      zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, toplevel.get());
      self->toplevels_.push_back(std::move(toplevel));
    },
    // finished: no more windows will be announced
    [](void*, zwlr_foreign_toplevel_manager_v1*) {},
};

const zwlr_foreign_toplevel_handle_v1_listener WaylandToplevels::kHandleListener = {
    // title
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
      Of(data)->Title = title ? title : "";
    },
    // app_id
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
      Of(data)->AppId = app_id ? app_id : "";
    },
    // output_enter, output_leave
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    // state: the whole set each time
    [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
      Toplevel* t = Of(data);
      // The event lists only the states that hold, so both flags are cleared first: a window going
      // from {activated, maximized} to {maximized} ends with Activated false.
      t->Activated = false;
      t->Maximized = false;
      const auto* begin = static_cast<const uint32_t*>(states->data);
      // The array's size is in bytes: 8 bytes are two states.
      for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        if (begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->Activated = true;
        if (begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) t->Maximized = true;
      }
    },
    // done
    [](void*, zwlr_foreign_toplevel_handle_v1*) {},
    // closed: the window is gone and its handle with it
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
      // Read before the erase below, which frees the entry that `data` points to.
      WaylandToplevels* self = Of(data)->Owner;
      zwlr_foreign_toplevel_handle_v1_destroy(handle);
      auto& list = self->toplevels_;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [handle](const auto& t) { return t->Handle == handle; }),
                 list.end());
    },
    // parent
    [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

bool WaylandToplevels::Refresh(WaylandConnection& connection) {
  // On the first call display_ is null, so this runs too and finds nothing to destroy.
  if (display_ != connection.Display()) Release();  // a new connection: start over
  if (!manager_) {
    const auto global = connection.ToplevelsGlobal();
    if (global.Name == 0 || !connection.Ok()) return false;
    // Binds the lower of the two versions, since neither side may be asked for more than it knows:
    // an offer of 3 against an interface of 2 binds 2.
    const uint32_t version = std::min<uint32_t>(
        global.Version, static_cast<uint32_t>(zwlr_foreign_toplevel_manager_v1_interface.version));
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        connection.Registry(), global.Name, &zwlr_foreign_toplevel_manager_v1_interface, version));
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
    display_ = connection.Display();
  }
  // One round trip delivers every change the compositor has sent so far.
  return connection.Roundtrip();
}

// next_id_ is left alone, so an id handed out before a reconnect cannot match a window announced
// after it.
void WaylandToplevels::Release() {
  for (auto& t : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(t->Handle);
  toplevels_.clear();
  if (manager_) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  manager_ = nullptr;
  display_ = nullptr;
}

const WaylandToplevels::Toplevel* WaylandToplevels::FindByTitle(const std::string& title) const {
  const auto it = PickWindowByTitle(
      toplevels_.begin(), toplevels_.end(), [&](const auto& t) { return t->Title == title; },
      [](const auto& t) { return t->Activated; });
  return it == toplevels_.end() ? nullptr : it->get();
}

const WaylandToplevels::Toplevel* WaylandToplevels::Activated() const {
  for (const auto& t : toplevels_) {
    if (t->Activated) return t.get();
  }
  return nullptr;
}

// Null once the window has closed, as its entry is erased and its id is not given out again.
const WaylandToplevels::Toplevel* WaylandToplevels::Find(WindowId id) const {
  for (const auto& t : toplevels_) {
    if (t->Id == id) return t.get();
  }
  return nullptr;
}

void WaylandToplevels::Activate(WaylandConnection& connection, WindowId id) {
  // A closed window or a missing seat makes this a silent no-op. `t` must not be used after the
  // round trip, which may dispatch the window's closed event and free it.
  const Toplevel* t = Find(id);
  if (!t || !connection.Seat()) return;
  zwlr_foreign_toplevel_handle_v1_activate(t->Handle, connection.Seat());
  // Sent and answered; nothing waits for the compositor to repaint.
  (void)connection.Roundtrip();
}

}  // namespace glim
