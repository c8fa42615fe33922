#include "platform/wayland/sway_tree.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/wayland/title_match.h"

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

namespace {

// A node of the walk, with what its ancestors say of it.
struct Placed {
  const Json* node;
  const Json* workspace;  // the workspace it is on; none above the workspaces
  bool floating;          // under a workspace's floating_nodes
};

bool Overlap(const LayoutBox& a, const LayoutBox& b) {
  return int64_t{a.X} < int64_t{b.X} + b.Width && int64_t{b.X} < int64_t{a.X} + a.Width &&
         int64_t{a.Y} < int64_t{b.Y} + b.Height && int64_t{b.Y} < int64_t{a.Y} + a.Height;
}

// Whether `other` shows above `target` wherever the two overlap: sway keeps
// floating windows above tiled ones whichever has the focus, and a window
// fullscreen on its workspace above all the others there.
bool IsFullscreen(const Json& node) {
  const auto mode = node.find("fullscreen_mode");
  return mode != node.end() && mode->is_number_integer() && mode->get<int64_t>() == 1;
}

bool ShowsAbove(const Placed& other, const Placed& target) {
  if (other.workspace != target.workspace || other.workspace == nullptr) return false;
  if (IsFullscreen(*target.node)) return false;
  return IsFullscreen(*other.node) || (other.floating && !target.floating);
}

}  // namespace

std::optional<SwayWindowBoxes> FindSwayWindow(const std::string& tree_json,
                                              const std::string& title, const std::string& app_id) {
  const Json tree = Json::parse(tree_json, nullptr, false);
  if (tree.is_discarded()) return std::nullopt;
  // Tiled children, then floating ones, depth first, with a stack of its own:
  // a tree may be nested far deeper than the call stack would hold.
  std::vector<Placed> views;
  std::vector<Placed> pending{{&tree, nullptr, false}};
  while (!pending.empty()) {
    const Placed placed = pending.back();
    pending.pop_back();
    const Json& node = *placed.node;
    if (!node.is_object()) continue;
    if (IsView(node)) views.push_back(placed);
    const bool is_workspace = TextOf(node, "type") == "workspace";
    const Json* workspace = is_workspace ? &node : placed.workspace;
    // Pushed in reverse, so that the first tiled child comes out first.
    for (const char* children : {"floating_nodes", "nodes"}) {
      const auto it = node.find(children);
      if (it == node.end() || !it->is_array()) continue;
      const bool floating =
          placed.floating || (is_workspace && std::string_view(children) == "floating_nodes");
      for (auto child = it->rbegin(); child != it->rend(); ++child) {
        pending.push_back({&*child, workspace, floating});
      }
    }
  }
  const auto picked = PickWindowByTitle(
      views.begin(), views.end(),
      [&](const Placed& view) {
        return TextOf(*view.node, "name") == title &&
               (app_id.empty() || TextOf(*view.node, "app_id") == app_id);
      },
      [](const Placed& view) { return FlagOf(*view.node, "focused"); });
  if (picked == views.end()) return std::nullopt;
  const auto found = static_cast<size_t>(picked - views.begin());
  auto boxes = BoxesOf(*views[found].node);
  if (!boxes) return std::nullopt;
  for (size_t i = 0; i < views.size(); ++i) {
    if (i == found || !ShowsAbove(views[i], views[found])) continue;
    const auto other = BoxesOf(*views[i].node);
    if (!other) continue;
    const std::string name(TextOf(*views[i].node, "name"));
    if (boxes->FrameCoveredBy.empty() && Overlap(other->Frame, boxes->Frame)) {
      boxes->FrameCoveredBy = name;
    }
    if (boxes->ClientCoveredBy.empty() && Overlap(other->Frame, boxes->Client)) {
      boxes->ClientCoveredBy = name;
    }
  }
  return boxes;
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
