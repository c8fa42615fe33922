// Reading sway's tree and workspace list: the window of a title among tiled
// and floating ones, the focused one first, the title bar in the frame; JSON
// that is not sway's gives nothing rather than a wrong rectangle.
#include "platform/wayland/sway_tree.h"

#include <gtest/gtest.h>

namespace glim {
namespace {

bool Same(const LayoutBox& a, const LayoutBox& b) {
  return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

// An output with a tiled window under a 25-pixel title bar and a 2-pixel
// border, a floating window without decorations, and two windows of one
// title of which the second has the focus.
const char kTree[] = R"({"type": "root", "nodes": [{"type": "output", "nodes": [
  {"type": "workspace", "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080},
   "nodes": [
     {"type": "con", "pid": 10, "name": "Editor", "app_id": "edit", "border": "normal",
      "rect": {"x": 0, "y": 25, "width": 960, "height": 1055},
      "window_rect": {"x": 2, "y": 0, "width": 956, "height": 1053},
      "deco_rect": {"x": 0, "y": 0, "width": 960, "height": 25}, "focused": false},
     {"type": "con", "layout": "splitv", "nodes": [
       {"type": "con", "pid": 11, "name": "Twin", "app_id": "a", "border": "none",
        "rect": {"x": 960, "y": 0, "width": 960, "height": 540},
        "window_rect": {"x": 0, "y": 0, "width": 960, "height": 540},
        "deco_rect": {"x": 0, "y": 0, "width": 0, "height": 0}, "focused": false},
       {"type": "con", "pid": 12, "name": "Twin", "app_id": "b", "border": "none",
        "rect": {"x": 960, "y": 540, "width": 960, "height": 540},
        "window_rect": {"x": 0, "y": 0, "width": 960, "height": 540},
        "deco_rect": {"x": 0, "y": 0, "width": 0, "height": 0}, "focused": true}]}],
   "floating_nodes": [
     {"type": "floating_con", "pid": 13, "name": "Palette", "app_id": "p", "border": "none",
      "rect": {"x": 300, "y": 200, "width": 100, "height": 80},
      "window_rect": {"x": 0, "y": 0, "width": 100, "height": 80},
      "deco_rect": {"x": 0, "y": 0, "width": 0, "height": 0}}]}]}]})";

TEST(SwayTreeTest, FindsWindowsByTitle) {
  struct Case {
    const char* Title;
    const char* AppId;
    LayoutBox Frame, Client;
  };
  const Case cases[] = {
      {"Editor", "", {0, 0, 960, 1080}, {2, 25, 956, 1053}},
      {"Palette", "", {300, 200, 100, 80}, {300, 200, 100, 80}},
      {"Twin", "", {960, 540, 960, 540}, {960, 540, 960, 540}},  // the focused one
      {"Twin", "a", {960, 0, 960, 540}, {960, 0, 960, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Title) + "/" + c.AppId);
    const auto boxes = FindSwayWindow(kTree, c.Title, c.AppId);
    ASSERT_TRUE(boxes.has_value());
    EXPECT_TRUE(Same(boxes->Frame, c.Frame));
    EXPECT_TRUE(Same(boxes->Client, c.Client));
  }
  EXPECT_FALSE(FindSwayWindow(kTree, "Edit", "").has_value()) << "titles match exactly";
  EXPECT_FALSE(FindSwayWindow(kTree, "Editor", "other").has_value());
}

TEST(SwayTreeTest, JsonThatIsNotSwaysGivesNothing) {
  for (const char* json : {"", "{", "[1, 2]", R"({"nodes": 5})",
                           R"({"type": "con", "pid": 1, "name": "X", "rect": "wide"})"}) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(FindSwayWindow(json, "X", "").has_value());
    EXPECT_FALSE(FocusedSwayWorkspace(json).has_value());
  }
}

TEST(SwayTreeTest, TheFocusedWorkspaceIsTheWorkArea) {
  const char kWorkspaces[] = R"([
    {"name": "1", "focused": false, "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}},
    {"name": "2", "focused": true, "rect": {"x": 1920, "y": 0, "width": 1280, "height": 690}}])";
  const auto area = FocusedSwayWorkspace(kWorkspaces);
  ASSERT_TRUE(area.has_value());
  EXPECT_TRUE(Same(*area, LayoutBox{1920, 0, 1280, 690}));
  EXPECT_FALSE(FocusedSwayWorkspace(R"([{"name": "1", "focused": false}])").has_value());
}

}  // namespace
}  // namespace glim
