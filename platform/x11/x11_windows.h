#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "core/capture_rect.h"
#include "core/desktop.h"
#include "platform/x11/x11_connection.h"

namespace glim {

// Window services over EWMH and ICCCM. The windows handed out are client
// windows: the ones applications create, inside the window manager's frames.

ScreenSize ReadScreenSize(X11Connection& x);
// _NET_WORKAREA of the current desktop; the whole screen when it is not set.
ScreenBox ReadWorkArea(X11Connection& x);
// _NET_ACTIVE_WINDOW; without it, the client holding the input focus.
xcb_window_t ReadActiveWindow(X11Connection& x);
// The topmost client whose _NET_WM_NAME (else WM_NAME) equals `title` byte for byte.
xcb_window_t FindClientByTitle(X11Connection& x, const std::string& title);
// Frame included (_NET_FRAME_EXTENTS, else the ancestor just below the root),
// a client-side shadow (_GTK_FRAME_EXTENTS) excluded.
std::optional<ScreenBox> ReadFrameBox(X11Connection& x, xcb_window_t window);
std::optional<ScreenBox> ReadClientBox(X11Connection& x, xcb_window_t window);
bool ReadMaximized(X11Connection& x, xcb_window_t window);
// The client whose top-level window the server shows at the root point
// (px, py), the topmost there; none over the bare root.
xcb_window_t FindClientAt(X11Connection& x, int32_t px, int32_t py);
// Asks the window manager to activate the window; one round trip, no wait for a repaint.
void ActivateWindow(X11Connection& x, xcb_window_t window);

}  // namespace glim
