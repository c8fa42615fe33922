#pragma once

#include "capture/x11/x11_connection.h"
#include "core/desktop.h"

namespace glim {

// Puts the image on the CLIPBOARD selection so that it stays there after glim
// ends: a running clipboard manager takes it over (SAVE_TARGETS); without
// one, a detached child process keeps serving it until another client takes
// the selection. Returns once the data is owned; false on any failure, and
// the calling process always goes on.
[[nodiscard]] bool PutImageOnClipboard(X11Connection& x, const ClipboardImage& image);

}  // namespace glim
