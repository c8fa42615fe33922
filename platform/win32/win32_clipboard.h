#pragma once

#include "core/desktop.h"

namespace glim {

// Puts the image on the clipboard as a device-dependent bitmap (CF_BITMAP)
// and, when it carries a palette, that palette (CF_PALETTE). The clipboard
// keeps both after the program ends. False when the clipboard could not be
// opened or would not take them; the run goes on either way.
bool PutWin32ClipboardImage(const ClipboardImage& image);

}  // namespace glim
