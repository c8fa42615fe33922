#pragma once

// What a press, move and release of the mouse button means when the user
// chooses the capture area; every desktop's chooser reads the pointer so.

#include <cstdint>
#include <string>

#include "core/capture_rect.h"
#include "core/display.h"

namespace glim {

// How far the pointer may move, across or down, between press and release
// for a click rather than a drag: a hand that clicks is seldom still to the pixel.
inline constexpr int32_t kClickSlop = 3;

// The pointer moved at most kClickSlop pixels each way between `down` and `up`.
bool IsClick(CursorPoint down, CursorPoint up);

// The rectangle whose opposite corners are the pixels under `down` and `up`;
// both are inside it, whichever way the drag went.
ScreenBox DragBox(CursorPoint down, CursorPoint up);

// The size shown beside the outline while dragging: "320 x 240".
std::string DragSizeText(const ScreenBox& box);

}  // namespace glim
