#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <string>

#include "core/desktop.h"
#include "platform/x11/x11_connection.h"

namespace glim {

// The image and the encoded forms the X clipboard offers.
struct ClipboardBytes {
  const CaptureBitmap* Image = nullptr;  // released in the serving child
  ByteBuffer Bmp;                        // a whole BMP file, 24 bits per pixel
  ByteBuffer Png;                        // a whole PNG file; empty when none could be made
};

// What the clipboard remembers from one capture of a run to the next, and
// what the caller wants dropped in the serving child.
struct ClipboardSession {
  // The CLIPBOARD_MANAGER owner that let a hand-over pass unanswered: each
  // capture would wait for it again, so it is not asked again this run.
  xcb_window_t SilentManager = XCB_WINDOW_NONE;
  // Runs in the serving child before it serves, to let go of what it
  // inherited from the caller and does not serve; may be empty.
  std::function<void()> ForgetInChild;
  // Why the image could not be served, when PutImageOnClipboard says so.
  std::string Problem;
};

// Puts the image on the CLIPBOARD selection so that it stays there after glim
// ends: a running clipboard manager takes it over (SAVE_TARGETS); without
// one, a detached child process keeps serving it until another client takes
// the selection. The child keeps only the encoded bytes: the image's pixel
// pages are released in it. Returns once the data is owned; false on any
// failure, and the calling process always goes on.
[[nodiscard]] bool PutImageOnClipboard(X11Connection& x, const ClipboardBytes& image,
                                       ClipboardSession& session);

}  // namespace glim
