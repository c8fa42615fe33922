#pragma once

#include <optional>
#include <string>

#include "platform/wayland/wayland_output.h"

namespace glim {

// A window's rectangles in the layout, as sway's tree gives them.
struct SwayWindowBoxes {
  LayoutBox Frame;   // the container with its border and title bar
  LayoutBox Client;  // the window's own content
  // The title of a window that sway shows above part of the frame (of the
  // client area), whatever glim raises: a floating window over a tiled one,
  // or a fullscreen window of the same workspace. Empty when none does.
  std::string FrameCoveredBy;
  std::string ClientCoveredBy;
};

// The window of `title` (and `app_id`, when not empty) in sway's tree (the
// JSON of GET_TREE), picked as PickWindowByTitle (title_match.h) picks. Nothing when none
// does, the JSON cannot be read, or a rectangle of that window is missing or
// holds a number that is not an integer within ±2^20 (a size within 0..2^20).
std::optional<SwayWindowBoxes> FindSwayWindow(const std::string& tree_json,
                                              const std::string& title, const std::string& app_id);

// The rectangle of the focused workspace (the output less panels' exclusive
// zones) from the JSON of GET_WORKSPACES; nothing when none is focused or
// its rectangle is not sound, as for a window.
std::optional<LayoutBox> FocusedSwayWorkspace(const std::string& workspaces_json);

}  // namespace glim
