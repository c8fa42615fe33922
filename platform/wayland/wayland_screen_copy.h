#pragma once

#include <cstdint>
#include <string>

#include "core/capture_bitmap.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_output.h"

namespace glim {

// Copies the block of the compositor's layout whose top-left corner is
// (`left`, `top`) and whose size is the image's into `image`, output by
// output (zwlr_screencopy_manager_v1.capture_output_region, all outputs at
// once). Parts of the block that no output shows stay as they are.
// `with_cursor` has the compositor draw the pointer into the copy. False
// with `problem` when an output could not be read.
bool CopyLayoutBlock(WaylandConnection& connection, int32_t left, int32_t top, bool with_cursor,
                     CaptureBitmap& image, std::string* problem);

// The part of `a` that lies in `b`; empty (zero size) when none does.
LayoutBox Intersect(const LayoutBox& a, const LayoutBox& b);

}  // namespace glim
