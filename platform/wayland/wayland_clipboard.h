#pragma once

#include <string>

#include "core/byte_buffer.h"
#include "core/desktop.h"

namespace glim {

// Puts an image on the clipboard of the compositor named `display` through
// zwlr_data_control_manager_v1, offered as image/png (when `png` is not
// empty) and image/bmp. A forked child with a connection of its own owns
// the selection and serves it after glim has ended, until another client
// takes the selection; it needs no window and no focus. Readers are served
// side by side without waiting on any of them: one that stops reading is
// given up after a while, and the loss of the selection ends the child
// whatever its readers do. False when the child could not take the
// selection; `problem` then says why when it can.
bool PutImageOnWaylandClipboard(const std::string& display, const ByteBuffer& bmp,
                                const ByteBuffer& png, std::string* problem);

// PutImageOnWaylandClipboard for a capture: the BMP form always, the PNG
// form when it could be encoded. False when neither the BMP form nor the
// selection could be had.
bool OfferCaptureOnWaylandClipboard(const std::string& display, const ClipboardImage& clipboard,
                                    std::string* problem);

}  // namespace glim
