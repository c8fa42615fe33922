#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/wayland/wayland_output.h"

namespace glim {

// A window's rectangles in the layout, as sway's tree gives them.
struct SwayWindowBoxes {
  LayoutBox Frame;   // the container with its border and title bar
  LayoutBox Client;  // the window's own content
};

// The window of `title` (and `app_id`, when not empty) in sway's tree (the
// JSON of GET_TREE); the focused one when several match. Nothing when none
// does or the JSON cannot be read.
std::optional<SwayWindowBoxes> FindSwayWindow(const std::string& tree_json,
                                              const std::string& title, const std::string& app_id);

// The window sway shows at the layout point (x, y), from the JSON of
// GET_TREE: of the visible views whose frame holds the point, a fullscreen
// one before a floating one before a tiled one, and of floating ones the
// topmost (listed last). Nothing when there is none or the JSON cannot be read.
std::optional<SwayWindowBoxes> SwayWindowAt(const std::string& tree_json, int32_t x, int32_t y);

// The rectangle of the focused workspace (the output less panels' exclusive
// zones) from the JSON of GET_WORKSPACES; nothing when none is focused.
std::optional<LayoutBox> FocusedSwayWorkspace(const std::string& workspaces_json);

}  // namespace glim
