#pragma once

#include "core/capture_bitmap.h"
#include "core/capture_rect.h"
#include "core/desktop.h"

namespace glim {

// Draws the cursor into the 24-bit image of `area` when its position lies
// within the area, strictly right of its left edge and below its top edge, at
// most on its right and bottom edges. Parts outside the image are cut off.
void DrawCursorOverlay(const CursorImage& cursor, const CaptureRect& area, CaptureBitmap& image);

// Whether the edge rule lets the cursor at (x, y) be drawn into `area`.
bool CursorInArea(int32_t x, int32_t y, const CaptureRect& area);

}  // namespace glim
