#include "platform/wayland/sway_tree.h"

#include <nlohmann/json.hpp>

namespace glim {

namespace {

using Json = nlohmann::json;

LayoutBox BoxOf(const Json& rect) {
  return LayoutBox{rect.value("x", 0), rect.value("y", 0), rect.value("width", 0),
                   rect.value("height", 0)};
}

bool IsView(const Json& node) {
  // Views are the leaves that show a client: "con" or "floating_con" with a pid.
  const std::string type = node.value("type", "");
  return (type == "con" || type == "floating_con") && node.contains("pid");
}

SwayWindowBoxes BoxesOf(const Json& node) {
  const LayoutBox rect = BoxOf(node.value("rect", Json::object()));
  const LayoutBox window = BoxOf(node.value("window_rect", Json::object()));
  const LayoutBox deco = BoxOf(node.value("deco_rect", Json::object()));
  SwayWindowBoxes boxes;
  boxes.Client = LayoutBox{rect.X + window.X, rect.Y + window.Y, window.Width, window.Height};
  // sway's rect leaves out the title bar, which sits just above it.
  boxes.Frame = rect;
  if (node.value("border", "") == "normal" && deco.Height > 0) {
    boxes.Frame.Y -= deco.Height;
    boxes.Frame.Height += deco.Height;
  }
  return boxes;
}

// Walks tiled and floating children alike.
void Search(const Json& node, const std::string& title, const std::string& app_id,
            const Json** found) {
  if (IsView(node) && node.value("name", "") == title &&
      (app_id.empty() || node.value("app_id", "") == app_id)) {
    if (!*found || node.value("focused", false)) *found = &node;
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (!node.contains(children)) continue;
    for (const auto& child : node[children]) Search(child, title, app_id, found);
  }
}

}  // namespace

std::optional<SwayWindowBoxes> FindSwayWindow(const std::string& tree_json,
                                              const std::string& title, const std::string& app_id) {
  const Json tree = Json::parse(tree_json, nullptr, false);
  if (tree.is_discarded()) return std::nullopt;
  const Json* found = nullptr;
  try {
    Search(tree, title, app_id, &found);
    if (found) return BoxesOf(*found);
  } catch (const Json::exception&) {
    // A field of an unexpected type: no geometry rather than a wrong one.
  }
  return std::nullopt;
}

namespace {

bool Holds(const LayoutBox& box, int32_t x, int32_t y) {
  return x >= box.X && y >= box.Y && int64_t{x} < int64_t{box.X} + box.Width &&
         int64_t{y} < int64_t{box.Y} + box.Height;
}

// How high a view stands: fullscreen over floating over tiled.
int Stacking(const Json& node, bool floating) {
  if (node.value("fullscreen_mode", 0) != 0) return 2;
  return floating ? 1 : 0;
}

void SearchAt(const Json& node, bool floating, int32_t x, int32_t y, const Json** found,
              int* found_stacking) {
  if (IsView(node) && node.value("visible", false) && Holds(BoxesOf(node).Frame, x, y)) {
    const int stacking = Stacking(node, floating);
    // A later view of the same stacking lies above an earlier one.
    if (stacking >= *found_stacking) {
      *found = &node;
      *found_stacking = stacking;
    }
  }
  if (node.contains("nodes")) {
    for (const auto& child : node["nodes"]) SearchAt(child, floating, x, y, found, found_stacking);
  }
  if (node.contains("floating_nodes")) {
    for (const auto& child : node["floating_nodes"]) {
      SearchAt(child, true, x, y, found, found_stacking);
    }
  }
}

}  // namespace

std::optional<SwayWindowBoxes> SwayWindowAt(const std::string& tree_json, int32_t x, int32_t y) {
  const Json tree = Json::parse(tree_json, nullptr, false);
  if (tree.is_discarded()) return std::nullopt;
  const Json* found = nullptr;
  int stacking = -1;
  try {
    SearchAt(tree, false, x, y, &found, &stacking);
    if (found) return BoxesOf(*found);
  } catch (const Json::exception&) {
    // A field of an unexpected type: no window rather than a wrong one.
  }
  return std::nullopt;
}

std::optional<LayoutBox> FocusedSwayWorkspace(const std::string& workspaces_json) {
  const Json list = Json::parse(workspaces_json, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  try {
    for (const auto& workspace : list) {
      if (workspace.value("focused", false)) return BoxOf(workspace.value("rect", Json::object()));
    }
  } catch (const Json::exception&) {
  }
  return std::nullopt;
}

}  // namespace glim
