#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/capture_rect.h"
#include "platform/x11/x11_properties.h"

namespace glim {

// What the EWMH and ICCCM properties that window lookups read mean, taken
// from their values alone. Any client may set these properties, on the root
// as on any window, to any length: each is read only up to a cap, and what
// lies past the cap is never sent by the server.

// _NET_CLIENT_LIST_STACKING runs bottom to top: its END is read, the topmost
// clients. As many as the tree walk searches; no desktop has more, and a
// title search past them would cost a round trip per bogus id.
constexpr uint32_t kMaxListedClients = 4096;
// _NET_WORKAREA holds x, y, width, height per desktop; desktops past this
// many are not a real desktop's, and their work area is the first one's.
constexpr uint32_t kMaxDesktops = 1024;
constexpr uint32_t kWorkAreaUnits = 4 * kMaxDesktops;
// _NET_FRAME_EXTENTS and _GTK_FRAME_EXTENTS: left, right, top, bottom; the
// rest is not read.
constexpr uint32_t kExtentsUnits = 4;
// _NET_WM_STATE: EWMH names 13 states; atoms past the first 64 go unseen.
constexpr uint32_t kMaxWindowStates = 64;
// _NET_ACTIVE_WINDOW and _NET_CURRENT_DESKTOP hold one item.
constexpr uint32_t kSingleItemUnits = 1;

// A title (_NET_WM_NAME, WM_NAME) is read only as far as the one searched
// for: a longer one cannot be equal, and the server says it is longer.
uint32_t TitleUnits(const std::string& title);
// True when the whole of `name` is `title`, byte for byte.
bool TitleIs(const PropertyValue& name, const std::string& title);

// The windows of a stacking list (or the end of one), topmost first.
std::vector<xcb_window_t> TopmostFirst(const PropertyValue& stacking);
// The first window of a WINDOW property (_NET_ACTIVE_WINDOW); None when there is none.
xcb_window_t FirstWindow(const PropertyValue& value);

// The current desktop's work area; nothing when `area` names none that a
// screen could have (the whole screen is then the work area).
std::optional<ScreenBox> WorkAreaOf(const PropertyValue& area,
                                    const std::optional<PropertyValue>& current_desktop);

struct FrameExtents {
  int32_t Left = 0;
  int32_t Right = 0;
  int32_t Top = 0;
  int32_t Bottom = 0;
};
// Nothing when fewer than four extents are given; each is clamped to what a
// real decoration could be.
std::optional<FrameExtents> FrameExtentsOf(const PropertyValue& value);

// True when the _NET_WM_STATE list holds both atoms.
bool HasStates(const PropertyValue& state, xcb_atom_t first, xcb_atom_t second);

}  // namespace glim
