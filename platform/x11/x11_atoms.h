#pragma once

#include <xcb/xcb.h>

namespace glim {

// The atoms the backend uses, interned once per connection.
struct X11Atoms {
  xcb_atom_t Utf8String = XCB_ATOM_NONE;
  xcb_atom_t NetWmName = XCB_ATOM_NONE;
  xcb_atom_t NetWorkarea = XCB_ATOM_NONE;
  xcb_atom_t NetCurrentDesktop = XCB_ATOM_NONE;
  xcb_atom_t NetActiveWindow = XCB_ATOM_NONE;
  xcb_atom_t NetClientListStacking = XCB_ATOM_NONE;
  xcb_atom_t NetFrameExtents = XCB_ATOM_NONE;
  xcb_atom_t GtkFrameExtents = XCB_ATOM_NONE;
  xcb_atom_t NetWmState = XCB_ATOM_NONE;
  xcb_atom_t NetWmStateMaximizedVert = XCB_ATOM_NONE;
  xcb_atom_t NetWmStateMaximizedHorz = XCB_ATOM_NONE;
  xcb_atom_t NetWmWindowType = XCB_ATOM_NONE;
  xcb_atom_t NetWmWindowTypeDialog = XCB_ATOM_NONE;
  xcb_atom_t NetWmPid = XCB_ATOM_NONE;
  xcb_atom_t WmState = XCB_ATOM_NONE;
  xcb_atom_t WmProtocols = XCB_ATOM_NONE;
  xcb_atom_t WmDeleteWindow = XCB_ATOM_NONE;
  xcb_atom_t Clipboard = XCB_ATOM_NONE;
  xcb_atom_t ClipboardManager = XCB_ATOM_NONE;
  xcb_atom_t SaveTargets = XCB_ATOM_NONE;
  xcb_atom_t Targets = XCB_ATOM_NONE;
  xcb_atom_t Timestamp = XCB_ATOM_NONE;
  xcb_atom_t Multiple = XCB_ATOM_NONE;
  xcb_atom_t AtomPair = XCB_ATOM_NONE;
  xcb_atom_t Incr = XCB_ATOM_NONE;
  xcb_atom_t ImagePng = XCB_ATOM_NONE;
  xcb_atom_t ImageBmp = XCB_ATOM_NONE;
  xcb_atom_t GlimSelection = XCB_ATOM_NONE;  // property for our own transfers
};

// Interns every atom with one batch of requests. False when the connection fails.
[[nodiscard]] bool InternAtoms(xcb_connection_t* connection, X11Atoms* atoms);

}  // namespace glim
