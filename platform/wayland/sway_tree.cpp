#include "platform/wayland/sway_tree.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace glim {

namespace {

using Json = nlohmann::json;

// sway's coordinates are logical pixels of a layout a few screens wide. A
// number beyond 2^20 (a million pixels, the longest side a capture may have)
// is no place on a desktop: the rectangle it is in counts as unknown. Within
// that bound every sum below stays far inside 32 bits.
constexpr int64_t kMaxCoordinate = int64_t{1} << 20;

// A JSON integer within ±kMaxCoordinate (0..kMaxCoordinate for a size).
// Anything else, a fraction or 1e300 among them, is nothing.
std::optional<int32_t> CoordinateOf(const Json& rect, const char* key, bool size) {
  const auto it = rect.find(key);
  if (it == rect.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const uint64_t value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(kMaxCoordinate)) return std::nullopt;
    return static_cast<int32_t>(value);
  }
  const int64_t value = it->get<int64_t>();
  if (value < (size ? 0 : -kMaxCoordinate) || value > kMaxCoordinate) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The rectangle under `key` of `node`; nothing unless all four numbers are sound.
std::optional<LayoutBox> BoxOf(const Json& node, const char* key) {
  const auto it = node.find(key);
  if (it == node.end() || !it->is_object()) return std::nullopt;
  const auto x = CoordinateOf(*it, "x", false), y = CoordinateOf(*it, "y", false);
  const auto width = CoordinateOf(*it, "width", true);
  const auto height = CoordinateOf(*it, "height", true);
  if (!x || !y || !width || !height) return std::nullopt;
  return LayoutBox{*x, *y, *width, *height};
}

// The text under `key`; empty when there is none or it is not text.
std::string_view TextOf(const Json& node, const char* key) {
  const auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

bool FlagOf(const Json& node, const char* key) {
  const auto it = node.find(key);
  return it != node.end() && it->is_boolean() && it->get<bool>();
}

bool IsView(const Json& node) {
  // Views are the leaves that show a client: "con" or "floating_con" with a pid.
  const std::string_view type = TextOf(node, "type");
  return (type == "con" || type == "floating_con") && node.contains("pid");
}

// The node's rectangles; nothing when one it needs is missing or unsound.
std::optional<SwayWindowBoxes> BoxesOf(const Json& node) {
  const auto rect = BoxOf(node, "rect");
  const auto window = BoxOf(node, "window_rect");
  if (!rect || !window) return std::nullopt;
  SwayWindowBoxes boxes;
  boxes.Client = LayoutBox{rect->X + window->X, rect->Y + window->Y, window->Width, window->Height};
  // sway's rect leaves out the title bar, which sits just above it.
  boxes.Frame = *rect;
  if (TextOf(node, "border") == "normal") {
    const auto deco = BoxOf(node, "deco_rect");
    if (!deco) return std::nullopt;
    boxes.Frame.Y -= deco->Height;
    boxes.Frame.Height += deco->Height;
  }
  return boxes;
}

}  // namespace

std::optional<SwayWindowBoxes> FindSwayWindow(const std::string& tree_json,
                                              const std::string& title, const std::string& app_id) {
  const Json tree = Json::parse(tree_json, nullptr, false);
  if (tree.is_discarded()) return std::nullopt;
  // Tiled children, then floating ones, depth first, with a stack of its own:
  // a tree may be nested far deeper than the call stack would hold.
  const Json* found = nullptr;
  std::vector<const Json*> pending{&tree};
  while (!pending.empty()) {
    const Json& node = *pending.back();
    pending.pop_back();
    if (!node.is_object()) continue;
    if (IsView(node) && TextOf(node, "name") == title &&
        (app_id.empty() || TextOf(node, "app_id") == app_id)) {
      if (!found || FlagOf(node, "focused")) found = &node;
    }
    // Pushed in reverse, so that the first tiled child comes out first.
    for (const char* children : {"floating_nodes", "nodes"}) {
      const auto it = node.find(children);
      if (it == node.end() || !it->is_array()) continue;
      for (auto child = it->rbegin(); child != it->rend(); ++child) pending.push_back(&*child);
    }
  }
  if (!found) return std::nullopt;
  return BoxesOf(*found);
}

std::optional<LayoutBox> FocusedSwayWorkspace(const std::string& workspaces_json) {
  const Json list = Json::parse(workspaces_json, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  for (const auto& workspace : list) {
    if (workspace.is_object() && FlagOf(workspace, "focused")) return BoxOf(workspace, "rect");
  }
  return std::nullopt;
}

}  // namespace glim
