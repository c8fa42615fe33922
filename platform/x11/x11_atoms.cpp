/*
 * Interns the X atoms the backend uses. A table pairs each protocol name with the field that takes
 * its atom; the requests for all rows go out first and the replies are collected afterwards, so
 * the batch costs about one round trip instead of one per name.
 */
#include "platform/x11/x11_atoms.h"

#include <cstring>
#include <iterator>

#include "platform/x11/x11_reply.h"

namespace glim {

bool InternAtoms(xcb_connection_t* connection, X11Atoms* atoms) {
  struct Entry {
    const char* name;
    xcb_atom_t* atom;
  };
  // A new atom needs both a field in X11Atoms and a row here: a field without a row stays
  // XCB_ATOM_NONE and nothing reports it.
  const Entry entries[] = {
      {"UTF8_STRING", &atoms->Utf8String},
      {"_NET_WM_NAME", &atoms->NetWmName},
      {"_NET_WORKAREA", &atoms->NetWorkarea},
      {"_NET_CURRENT_DESKTOP", &atoms->NetCurrentDesktop},
      {"_NET_ACTIVE_WINDOW", &atoms->NetActiveWindow},
      {"_NET_CLIENT_LIST_STACKING", &atoms->NetClientListStacking},
      {"_NET_FRAME_EXTENTS", &atoms->NetFrameExtents},
      {"_GTK_FRAME_EXTENTS", &atoms->GtkFrameExtents},
      {"_NET_WM_STATE", &atoms->NetWmState},
      {"_NET_WM_STATE_MAXIMIZED_VERT", &atoms->NetWmStateMaximizedVert},
      {"_NET_WM_STATE_MAXIMIZED_HORZ", &atoms->NetWmStateMaximizedHorz},
      {"_NET_WM_WINDOW_TYPE", &atoms->NetWmWindowType},
      {"_NET_WM_WINDOW_TYPE_DIALOG", &atoms->NetWmWindowTypeDialog},
      {"_NET_WM_PID", &atoms->NetWmPid},
      {"WM_STATE", &atoms->WmState},
      {"WM_PROTOCOLS", &atoms->WmProtocols},
      {"WM_DELETE_WINDOW", &atoms->WmDeleteWindow},
      {"CLIPBOARD", &atoms->Clipboard},
      {"CLIPBOARD_MANAGER", &atoms->ClipboardManager},
      {"SAVE_TARGETS", &atoms->SaveTargets},
      {"TARGETS", &atoms->Targets},
      {"TIMESTAMP", &atoms->Timestamp},
      {"MULTIPLE", &atoms->Multiple},
      {"ATOM_PAIR", &atoms->AtomPair},
      {"INCR", &atoms->Incr},
      {"image/png", &atoms->ImagePng},
      {"image/bmp", &atoms->ImageBmp},
      {"GLIM_SELECTION", &atoms->GlimSelection},
  };
  xcb_intern_atom_cookie_t cookies[std::size(entries)];
  for (size_t i = 0; i < std::size(entries); ++i) {
    const char* name = entries[i].name;
    // The 0 lets the server create a name it does not know yet. The length leaves out the
    // terminating NUL: "INCR" goes as 4 bytes.
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  }
  bool ok = true;
  for (size_t i = 0; i < std::size(entries); ++i) {
    const auto reply = TakeReply(connection, xcb_intern_atom_reply, cookies[i]);
    if (!reply) {
      // Carries on so that the remaining replies are still collected; the field of a failed row
      // keeps its old value.
      ok = false;
      continue;
    }
    *entries[i].atom = reply->atom;
  }
  return ok;
}

}  // namespace glim
